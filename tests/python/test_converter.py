"""qhzarn.Converter: a text fed in pieces gives what qhzarn.convert gives for the whole text,
wherever it is cut; what it holds between pieces and texts; one call at a time."""

import random
import threading
import time

import pytest
from conftest import STRIP_CHOICES, TYPICAL_RESULTS, TYPICAL_TEXT, first_difference

import qhzarn

SEED = 20261225
MAX_CUTS = 6
# A text that takes milliseconds to convert, with the GIL released.
LONG_TEXT = b"plain ascii text without a glyph " * (1 << 19)
# How long a test waits for another thread to be inside a conversion before it gives up.
PATIENCE_SECONDS = 60


def pieces_of(text, cuts, rng):
    """The text cut at `cuts`, each piece bytes or a memoryview of the text's own memory."""
    view = memoryview(text)
    bounds = [0, *cuts, len(text)]
    return [(view if rng.random() < 0.5 else text)[a:b] for a, b in zip(bounds, bounds[1:])]


def convert_pieces(converter, pieces, final_with_last):
    """The converter's output for the pieces; the last piece ends the text, or an empty one after it."""
    if final_with_last:
        return b"".join(converter.convert(piece, final=i == len(pieces) - 1) for i, piece in enumerate(pieces))
    return b"".join(converter.convert(piece) for piece in pieces) + converter.convert(b"", final=True)


def test_text_cases_cut_at_random(text_cases):
    rng = random.Random(SEED)
    converters = {strip: qhzarn.Converter(strip=strip) for strip in STRIP_CHOICES}
    failures = []
    for case in text_cases:
        cut_count = rng.randint(0, min(MAX_CUTS, len(case.source)))
        cuts = sorted(rng.choices(range(len(case.source) + 1), k=cut_count))
        result = convert_pieces(converters[case.strip], pieces_of(case.source, cuts, rng), rng.random() < 0.5)
        if result != case.result:
            failures.append(f"{case!r} cut at {cuts}: {first_difference(case.result, result)}")
    assert not failures, f"{len(failures)} of {len(text_cases)} cases differ:\n" + "\n".join(failures[:20])


def test_tricky_texts_cut_anywhere_and_fed_byte_by_byte(text_cases):
    rng = random.Random(SEED)
    failures = []
    for case in (case for case in text_cases if case.name.startswith("tricky: ")):
        converter = qhzarn.Converter(strip=case.strip)
        ways = {f"cut at {at}": [at] for at in range(1, len(case.source))}
        ways["byte by byte"] = list(range(1, len(case.source)))
        for way, cuts in ways.items():
            result = convert_pieces(converter, pieces_of(case.source, cuts, rng), False)
            if result != case.result:
                failures.append(f"{case!r} {way}: {first_difference(case.result, result)}")
    assert not failures, "\n".join(failures[:20])


@pytest.mark.parametrize("strip", STRIP_CHOICES)
def test_final_ends_the_text_and_the_next_one_starts_afresh(strip):
    converter = qhzarn.Converter(strip=strip)
    for _ in range(2):
        assert converter.convert(TYPICAL_TEXT, final=True) == TYPICAL_RESULTS[strip]


@pytest.mark.parametrize(
    ("strip", "before_reset", "after_reset"),
    [
        (False, b"\xbe\x2d", b"\xbe\x34"),  # BE 34 after BE 2D would merge with it
        (False, b"a\xbe", b"\x2d"),  # the lead byte BE waits for its trail
        (True, b"a\xa1\xbc passage", b" b\xa1\xbd c"),  # the open passage is forgotten
        ("exact", b"kept text", b"\xa1\xbd after"),  # a lone closing bracket drops only what follows reset
    ],
)
def test_reset_forgets_the_text_in_progress(strip, before_reset, after_reset):
    converter = qhzarn.Converter(strip=strip)
    converter.convert(before_reset)
    converter.reset()
    assert converter.convert(after_reset, final=True) == qhzarn.convert(after_reset, strip=strip)


@pytest.mark.parametrize(("strip", "shown"), [(False, "False"), (True, "True"), ("exact", "'exact'")])
def test_strip_attribute_and_repr(strip, shown):
    converter = qhzarn.Converter(strip=strip)
    assert converter.strip == strip
    assert repr(converter) == f"qhzarn.Converter(strip={shown})"
    with pytest.raises(AttributeError):
        converter.strip = not strip


def test_wrong_arguments_are_type_errors_and_leave_the_converter_usable():
    with pytest.raises(TypeError):
        qhzarn.Converter(True)  # strip is a keyword
    converter = qhzarn.Converter()
    converter.convert(TYPICAL_TEXT[:3])
    with pytest.raises(TypeError, match="chunk must be a bytes-like object .*not str"):
        converter.convert("text")
    with pytest.raises(TypeError):
        converter.convert(TYPICAL_TEXT, True, True)
    assert converter.convert(TYPICAL_TEXT[3:], final=True) == TYPICAL_RESULTS[False]


def test_converter_busy_in_one_thread_refuses_calls_from_another():
    converter = qhzarn.Converter()
    stop = threading.Event()
    results = []

    def convert_repeatedly():
        while not stop.is_set():
            results.append(converter.convert(LONG_TEXT, final=True))

    refused = {}
    attempts = {"convert": lambda: converter.convert(b"x", final=True), "reset": converter.reset}
    worker = threading.Thread(target=convert_repeatedly)
    worker.start()
    try:
        deadline = time.monotonic() + PATIENCE_SECONDS
        while len(refused) < len(attempts) and time.monotonic() < deadline:
            for name, attempt in attempts.items():
                try:
                    attempt()
                except RuntimeError as error:
                    refused[name] = str(error)
    finally:
        stop.set()
        worker.join()
    assert sorted(refused) == sorted(attempts), "a second thread was never refused: is the GIL released?"
    assert all("in use by another thread" in message for message in refused.values())
    assert results and all(result == LONG_TEXT for result in results)
