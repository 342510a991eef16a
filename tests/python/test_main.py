"""python3 -m qhzarn, run as a process: files and standard input to standard output or to a file
that is replaced only when everything succeeded, the strip options, failures and signals."""

import os
import pathlib
import signal
import subprocess
import sys
import time

import pytest
from conftest import TYPICAL_RESULTS, TYPICAL_TEXT

import qhzarn

PROGRAM = [sys.executable, "-m", "qhzarn"]
OTHER_TEXT = bytes.fromhex("BE 75 BE 69 BE 7C 20 BE 41")
# How long a test waits for the program to reach a state before it gives up.
PATIENCE_SECONDS = 60


def run(*arguments, stdin=b""):
    return subprocess.run([*PROGRAM, *map(str, arguments)], input=stdin, capture_output=True, check=False)


@pytest.fixture
def texts(tmp_path):
    """Two input files, and the folder they are in."""
    (tmp_path / "one.qh315").write_bytes(TYPICAL_TEXT)
    (tmp_path / "two.qh315").write_bytes(OTHER_TEXT)
    return tmp_path


def leftovers(folder):
    return sorted(path.name for path in folder.iterdir() if path.name.startswith("."))


@pytest.mark.parametrize(
    ("options", "strip"),
    [([], False), (["-s"], True), (["--strip"], True), (["--strip=units"], True), (["--strip=exact"], "exact")],
)
def test_files_and_standard_input_follow_each_other_on_standard_output(texts, options, strip):
    done = run(*options, texts / "one.qh315", "-", texts / "two.qh315", stdin=TYPICAL_TEXT)
    assert (done.returncode, done.stderr) == (0, b"")
    each = [qhzarn.convert(text, strip=strip) for text in (TYPICAL_TEXT, TYPICAL_TEXT, OTHER_TEXT)]
    assert done.stdout == b"".join(each)


def test_no_file_reads_standard_input():
    done = run("--strip", stdin=TYPICAL_TEXT)
    assert (done.returncode, done.stdout) == (0, TYPICAL_RESULTS[True])


def test_output_file_is_written_and_keeps_its_permission_bits(texts):
    out = texts / "out.zarn"
    out.write_bytes(b"old")
    out.chmod(0o640)
    done = run("-o", out, texts / "one.qh315", texts / "two.qh315")
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    assert out.read_bytes() == TYPICAL_RESULTS[False] + qhzarn.convert(OTHER_TEXT)
    assert out.stat().st_mode & 0o777 == 0o640
    assert leftovers(texts) == []


def test_output_file_may_be_an_input_and_a_symbolic_link_stays(texts):
    link = texts / "link.qh315"
    link.symlink_to("one.qh315")
    done = run("--strip=exact", "-o", link, link)
    assert done.returncode == 0
    assert link.is_symlink()
    assert (texts / "one.qh315").read_bytes() == TYPICAL_RESULTS["exact"]


def test_failed_input_is_reported_and_the_others_still_convert(texts):
    done = run(texts / "one.qh315", texts / "missing.qh315", texts, texts / "two.qh315")
    assert done.returncode == 1
    assert done.stdout == TYPICAL_RESULTS[False] + qhzarn.convert(OTHER_TEXT)
    assert done.stderr.decode().splitlines() == [
        f"python3 -m qhzarn: {texts / 'missing.qh315'}: No such file or directory",
        f"python3 -m qhzarn: {texts}: Is a directory",
    ]


def test_failed_input_leaves_the_output_file_as_it_was(texts):
    out = texts / "out.zarn"
    out.write_bytes(b"old")
    done = run("-o", out, texts / "one.qh315", texts / "missing.qh315")
    assert done.returncode == 1
    assert out.read_bytes() == b"old"
    assert leftovers(texts) == []


@pytest.mark.parametrize(
    ("output", "reason"), [(".", "Is a directory"), ("no/such/folder/out.zarn", "No such file or directory")]
)
def test_output_that_cannot_be_written(texts, output, reason):
    done = run("-o", texts / output, texts / "one.qh315")
    assert (done.returncode, done.stdout) == (1, b"")
    assert done.stderr.decode() == f"python3 -m qhzarn: {texts / output}: {reason}\n"


def test_device_is_written_directly():
    done = run("-o", os.devnull, stdin=TYPICAL_TEXT)
    assert (done.returncode, done.stderr) == (0, b"")


@pytest.mark.parametrize(
    "arguments",
    [["--unknown", "-o", "OUT"], ["-o"], ["--strip=words", "-o", "OUT"], ["--strip=exact=1", "-o", "OUT"],
     ["--str", "-o", "OUT"]],
    ids=" ".join,
)
def test_wrong_command_line_exits_with_2_and_writes_nothing(texts, arguments):
    out = texts / "out.zarn"
    done = run(*(out if argument == "OUT" else argument for argument in arguments), stdin=TYPICAL_TEXT)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode().splitlines()[-1].startswith("python3 -m qhzarn: error: ")
    assert not out.exists()


def test_version_and_help():
    version = run("--version")
    assert (version.returncode, version.stdout.decode()) == (0, f"qhzarn {qhzarn.__version__}\n")
    help_text = run("--help").stdout.decode()
    assert "--strip=exact" in help_text and "--output" in help_text


def test_reader_that_goes_away_ends_the_run_quietly(texts):
    big = texts / "big.qh315"
    big.write_bytes(TYPICAL_TEXT * 400_000)
    with subprocess.Popen([*PROGRAM, str(big)], stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        process.stdout.read(100)
        process.stdout.close()
        assert process.wait() == 0
        assert process.stderr.read() == b""


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_fatal_signal_removes_the_temporary_file(texts, signal_number):
    out = texts / "out.zarn"
    out.write_bytes(b"old")
    with subprocess.Popen([*PROGRAM, "-o", str(out)], stdin=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        process.stdin.write(TYPICAL_TEXT)
        process.stdin.flush()
        deadline = time.monotonic() + PATIENCE_SECONDS
        while not leftovers(texts) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        assert leftovers(texts), f"the temporary file never appeared (exit status {process.poll()})"
        process.send_signal(signal_number)
        assert process.wait() == -signal_number
    assert out.read_bytes() == b"old"
    assert leftovers(texts) == []
