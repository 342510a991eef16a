"""The shared case files: the text cases that the native library wrote (every source of the case
tables, the tricky texts and random texts, under each strip choice), byte for byte, and the
hand-written strip cases."""

import pytest
from conftest import CASES_DIR, STRIP_CHOICES, first_difference, hex_bytes, read_case_file

import qhzarn

STRIP_CASES = read_case_file(CASES_DIR / "strip_cases.txt")
CASE_KINDS = ("table: ", "tricky: ", "random ")


def test_text_cases_hold_every_kind_under_every_strip_choice(text_cases):
    for strip in STRIP_CHOICES:
        names = [case.name for case in text_cases if case.strip == strip]
        for kind in CASE_KINDS:
            assert any(name.startswith(kind) for name in names), f"no {kind!r} case with strip={strip!r}"


def test_every_text_case_converts_as_the_native_library_does(text_cases):
    failures = []
    for case in text_cases:
        result = qhzarn.convert(case.source, strip=case.strip)
        if result != case.result:
            failures.append(f"{case!r}: {first_difference(case.result, result)}")
    assert not failures, f"{len(failures)} of {len(text_cases)} cases differ:\n" + "\n".join(failures[:20])


@pytest.mark.parametrize(("fields", "name"), STRIP_CASES, ids=[name for _, name in STRIP_CASES])
def test_strip_case_converts_what_each_strip_keeps(fields, name):
    source, unit_stripped, exact_stripped = (hex_bytes(field) for field in fields)
    assert qhzarn.convert(source, strip=True) == qhzarn.convert(unit_stripped)
    assert qhzarn.convert(source, strip="exact") == qhzarn.convert(exact_stripped)
