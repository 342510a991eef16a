"""python3 -m qhzarn: convert Qh315 files to Zarn text, as the tool qh2zarn does.

    python3 -m qhzarn [-s | --strip=units | --strip=exact] [-o OUT] [FILE ...]

Each FILE ("-", or none at all: standard input) is converted as a text of its own, 1 MiB at a
time, and the results follow each other on standard output, or go to OUT, which is replaced
only when every input was converted and written (also when OUT is one of the inputs).
Exit status: 0 when everything was converted, 1 when an input or the output failed (one line
on standard error each), 2 for a wrong command line.
"""

import argparse
import contextlib
import errno
import os
import signal
import stat
import sys
import tempfile

import qhzarn

PROGRAM = "python3 -m qhzarn"
STANDARD_INPUT = "-"
STANDARD_INPUT_NAME = "standard input"
STANDARD_OUTPUT_NAME = "standard output"
STANDARD_OUTPUT_FD = 1
INPUT_BLOCK = 1 << 20  # bytes read per call
NEW_FILE_MODE = 0o666  # less the umask, for an output file that does not exist yet
IO_ERROR = 1
FATAL_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Failure(Exception):
    """A failure that the user reads as "python3 -m qhzarn: NAME: reason"."""

    def __init__(self, name, reason):
        super().__init__(f"{name}: {reason}")


class InputFailure(Failure):
    """An input could not be read; the other inputs are still converted."""


class OutputFailure(Failure):
    """The output could not be written; the run stops."""


class OutputClosed(Exception):
    """The reader of standard output has gone; the run stops without a word."""


class Stopped(Exception):
    """A fatal signal arrived; the run cleans up and then dies of it."""

    def __init__(self, signal_number):
        super().__init__(signal_number)
        self.signal_number = signal_number


@contextlib.contextmanager
def failing_as(failure, name):
    """Turns the OSError of a system call about `name` into `failure`."""
    try:
        yield
    except OSError as error:
        raise failure(name, error.strerror or error) from None


@contextlib.contextmanager
def fatal_signals_blocked():
    """Holds back the fatal signals while a temporary file comes or goes with its record."""
    saved = signal.pthread_sigmask(signal.SIG_BLOCK, FATAL_SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, saved)


def stop(signal_number, _frame):
    """The handler of the fatal signals."""
    raise Stopped(signal_number)


def stop_on_fatal_signals():
    """Makes each fatal signal that is not ignored (as nohup ignores some) raise Stopped."""
    for signal_number in FATAL_SIGNALS:
        if signal.getsignal(signal_number) is not signal.SIG_IGN:
            signal.signal(signal_number, stop)


def die_of(signal_number):
    """Ends the process by the signal's default action, as if it had never been caught."""
    signal.signal(signal_number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal_number])
    os.kill(os.getpid(), signal_number)


def new_file_mode():
    """The permission bits of a new output file: 0666 less the umask."""
    mask = os.umask(0)
    os.umask(mask)
    return NEW_FILE_MODE & ~mask


class Destination:
    """Where the converted text goes.

    Standard output, or a device or pipe, is written directly. A regular file (or one that does
    not exist yet) is written as ".NAME.XXXXXX" in its folder and renamed over NAME by commit(),
    keeping the old file's permission bits; through a symbolic link, the file it names is
    replaced. close() removes a temporary file that was not committed.
    """

    def __init__(self):
        self.name = STANDARD_OUTPUT_NAME
        self.fd = STANDARD_OUTPUT_FD
        self.owned = False
        self.target = None
        self.temporary = None

    def open(self, path):
        """Writes to the file `path` instead of standard output."""
        self.name = path
        self.owned = True
        self.fd = -1
        with failing_as(OutputFailure, path):
            try:
                existing = os.stat(path)
            except FileNotFoundError:
                self.open_beside(path, new_file_mode())
                return
            if stat.S_ISDIR(existing.st_mode):
                raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
            if stat.S_ISREG(existing.st_mode):
                self.open_beside(os.path.realpath(path), stat.S_IMODE(existing.st_mode))
            else:
                self.fd = os.open(path, os.O_WRONLY)

    def open_beside(self, target, mode):
        """Opens the temporary file that commit() renames over `target`."""
        folder, name = os.path.split(target)
        with fatal_signals_blocked():
            self.fd, self.temporary = tempfile.mkstemp(prefix=f".{name}.", dir=folder or ".")
        self.target = target
        os.fchmod(self.fd, mode)

    def write(self, data):
        """Writes all of data; OutputClosed when the reader of a pipe has gone."""
        with failing_as(OutputFailure, self.name):
            view = memoryview(data)
            while view:
                try:
                    view = view[os.write(self.fd, view) :]
                except BrokenPipeError:
                    raise OutputClosed from None

    def commit(self):
        """Makes what was written the output: the temporary file replaces the target."""
        if not self.owned:
            return
        with failing_as(OutputFailure, self.name):
            if self.temporary is not None:
                os.fsync(self.fd)
            fd, self.fd = self.fd, -1
            os.close(fd)
            if self.temporary is not None:
                with fatal_signals_blocked():
                    os.rename(self.temporary, self.target)
                    self.temporary = None

    def close(self):
        """Closes the output; a temporary file that was not committed is removed."""
        if self.owned and self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
        if self.temporary is not None:
            with fatal_signals_blocked():
                os.unlink(self.temporary)
                self.temporary = None


def input_name(path):
    """How messages name an input."""
    return STANDARD_INPUT_NAME if path == STANDARD_INPUT else path


def read_blocks(path):
    """The bytes of one input, a block at a time, ending with an empty block."""
    name = input_name(path)
    with failing_as(InputFailure, name):
        source = open(0 if path == STANDARD_INPUT else path, "rb", buffering=0, closefd=path != STANDARD_INPUT)
    with source:
        while True:
            with failing_as(InputFailure, name):
                block = source.read(INPUT_BLOCK)
            yield block
            if not block:
                return


def convert_input(path, strip, write):
    """Converts one input as a text of its own, handing each piece of the result to write()."""
    converter = qhzarn.Converter(strip=strip)
    for block in read_blocks(path):
        try:
            converted = converter.convert(block, final=not block)
        except MemoryError:
            # Stripping holds the text since the last bracket; a long stretch may not fit.
            raise InputFailure(input_name(path), os.strerror(errno.ENOMEM)) from None
        write(converted)


def parse_arguments(argv):
    """The options of the command line; a wrong one ends the program with status 2."""
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        allow_abbrev=False,
        description="Convert Qh315 text to Zarn text. Each FILE is converted as a text of its own, "
        "and the results follow each other in the order given.",
    )
    parser.add_argument("files", nargs="*", metavar="FILE", help="a file to convert; '-' or none: standard input")
    parser.add_argument(
        "-o",
        "--output",
        metavar="OUT",
        help="write to OUT instead of standard output; OUT is replaced only when every input was converted",
    )
    parser.add_argument(
        "-s",
        "--strip",
        dest="strip",
        action="store_const",
        const=True,
        default=False,
        help="first remove each passage from the bracket A1 BC through the next A1 BD, where both stand as "
        "characters of the text",
    )
    parser.add_argument(
        "--strip=units",
        dest="strip",
        action="store_const",
        const=True,
        help="the same as --strip: brackets found unit by unit, the default way",
    )
    parser.add_argument(
        "--strip=exact",
        dest="strip",
        action="store_const",
        const="exact",
        help="remove them as mode 0 of the Windows DLL does: brackets at any byte offset, and a closing one "
        "without an opening one drops the text before it",
    )
    parser.add_argument("-V", "--version", action="version", version=f"qhzarn {qhzarn.__version__}")
    return parser.parse_intermixed_args(argv)


def report(failure):
    """Tells the user of a failure, in one line."""
    print(f"{PROGRAM}: {failure}", file=sys.stderr)


def run(options):
    """Converts every input to the output; the exit status."""
    input_failed = False
    destination = Destination()
    try:
        if options.output is not None:
            destination.open(options.output)
        for path in options.files or [STANDARD_INPUT]:
            try:
                convert_input(path, options.strip, destination.write)
            except InputFailure as failure:
                report(failure)
                input_failed = True
        # With -o, an input that failed leaves the output file as it was.
        if input_failed:
            return IO_ERROR
        destination.commit()
        return 0
    except OutputClosed:
        # Whoever reads standard output has all they wanted.
        return IO_ERROR if input_failed else 0
    except OutputFailure as failure:
        report(failure)
        return IO_ERROR
    finally:
        destination.close()


def main(argv=None):
    """The program: arguments as sys.argv[1:] gives them; the exit status."""
    options = parse_arguments(argv)
    stop_on_fatal_signals()
    try:
        return run(options)
    except Stopped as stopped:
        die_of(stopped.signal_number)
        return IO_ERROR


if __name__ == "__main__":
    sys.exit(main())
