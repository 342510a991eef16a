"""Helpers shared by the tests of the Python package: the case files' hex notation, the case
files themselves, and texts whose results are known."""

import os
import pathlib
import subprocess
import sys

import pytest

CASES_DIR = pathlib.Path(__file__).resolve().parent.parent / "cases"
PACKAGE_FILES = {"__init__.py", "__main__.py", "_qhzarn.pyi", "py.typed"}
TEXT_CASES_VARIABLE = "QHZARN_TEXT_CASES"

# What the flags field of the text cases means, as the strip argument.
STRIP_OF_FLAGS = {0: False, 1: True, 2: "exact"}
STRIP_CHOICES = list(STRIP_OF_FLAGS.values())

# A text with a pair rule, a bracketed passage, a line break and a pair rule over four bytes,
# and what it gives under each strip choice.
TYPICAL_TEXT = bytes.fromhex("BE 2D BE 34 A1 BC 41 A1 BD 0D 0A BE 37 BE 7C")
TYPICAL_RESULTS = {
    False: bytes.fromhex("F9 C5 F8 D7 A1 BC 41 A1 BD F9 D4 F8 E9"),
    True: bytes.fromhex("F9 C5 F8 D7 F9 D4 F8 E9"),
    "exact": bytes.fromhex("F9 C5 F8 D7 F9 D4 F8 E9"),
}


def hex_bytes(field):
    """Bytes from hex pairs separated by spaces; "XX*N" stands for N bytes XX, "-" for none."""
    field = field.strip()
    if field == "-":
        return b""
    out = bytearray()
    for token in field.split():
        pair, _, count = token.partition("*")
        out += bytes.fromhex(pair) * (int(count) if count else 1)
    return bytes(out)


def read_case_file(path):
    """The cases of a file as (fields, name): fields split at '|', the name after '#'.
    Blank lines and lines starting with '#' are skipped."""
    cases = []
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        body, _, name = line.partition("#")
        cases.append(([field.strip() for field in body.split("|")], name.strip()))
    return cases


class TextCase:
    """One line of the text cases that the native library wrote: strip choice, source, result."""

    def __init__(self, fields, name):
        flags, source, result = fields
        self.strip = STRIP_OF_FLAGS[int(flags)]
        self.source = hex_bytes(source)
        self.result = hex_bytes(result)
        self.name = name

    def __repr__(self):
        return f"{self.name} (strip={self.strip!r})"


@pytest.fixture(scope="session")
def text_cases():
    path = os.environ.get(TEXT_CASES_VARIABLE)
    if not path or not os.path.isfile(path):
        pytest.fail(f"{TEXT_CASES_VARIABLE} must name the file of text cases that make_text_cases writes")
    return [TextCase(fields, name) for fields, name in read_case_file(path)]


def first_difference(expected, actual):
    """Where two byte strings first differ, with the bytes from there, for a failure message."""
    at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b), min(len(expected), len(actual)))
    return (
        f"first difference at byte {at}: expected {expected[at:at + 16].hex(' ')}, got {actual[at:at + 16].hex(' ')} "
        f"(lengths {len(expected)} and {len(actual)})"
    )


def run_command(command, **options):
    """Runs a command that must succeed; a failure shows the end of what it wrote."""
    done = subprocess.run([str(part) for part in command], capture_output=True, check=False, **options)
    assert done.returncode == 0, f"{command[:4]} failed:\n{done.stderr.decode(errors='replace')[-4000:]}"
    return done


def check_installed_package(site_dir):
    """Imports qhzarn from site_dir alone in a new process, converts with it and runs -m qhzarn."""
    site_dir = pathlib.Path(site_dir)
    assert PACKAGE_FILES <= {path.name for path in (site_dir / "qhzarn").iterdir()}
    environment = {**os.environ, "PYTHONPATH": str(site_dir)}
    script = (
        "import qhzarn, sys; print(qhzarn.__file__); "
        "sys.stdout.flush(); sys.stdout.buffer.write(qhzarn.convert(sys.stdin.buffer.read(), strip=True))"
    )
    done = run_command([sys.executable, "-c", script], input=TYPICAL_TEXT, env=environment)
    location, _, converted = done.stdout.partition(b"\n")
    assert pathlib.Path(location.decode()).is_relative_to(site_dir)
    assert converted == TYPICAL_RESULTS[True]
    tool = run_command([sys.executable, "-m", "qhzarn", "-s"], input=TYPICAL_TEXT, env=environment)
    assert tool.stdout == TYPICAL_RESULTS[True]
