"""qhzarn_py_bench: the speed of the Python module against the native library on the same bytes.

    qhzarn_py_bench.py [--quick] LIBRARY CORPORA

LIBRARY is the C library (libqhzarn.so.1), CORPORA the folder that qhzarn_corpus_bench filled;
the package qhzarn is imported as the path gives it (PYTHONPATH). For each corpus it prints the
MB/s of qhzarn.convert and of the library's qhzarn_convert into a buffer allocated once, each the
fastest of several rounds in which the two take turns, and their ratio; then the MB/s of 1, 2 and 4 threads that convert
separate copies of the corpus at once, through the module and through the library, and the
speed-up over one thread.

One thread runs on the last core that the process may use (taskset -c 11-14: core 14), the
threads of the second part each on a core of its own, from the last one down.
"""

import argparse
import ctypes
import os
import pathlib
import threading
import time

import qhzarn

CORPORA = ("glyph-dense", "mixed", "ascii")
CORPUS_SUFFIX = ".qh315"
TARGET_RATIO = 0.9  # of the native figure


class Plan:
    def __init__(self, quick):
        self.rounds = 3 if quick else 10  # the fastest counts
        self.thread_counts = (1, 2) if quick else (1, 2, 4)
        self.thread_rounds = 2 if quick else 8  # conversions each thread makes in a turn
        self.thread_turns = 1 if quick else 7  # the fastest turn counts


def megabytes_per_second(size, seconds):
    return size / seconds / 1e6


def fastest_in_turns(calls, rounds):
    """The fastest time of each call over `rounds` rounds, the calls taking turns in each round,
    so that a machine that slows down for a while slows them alike."""
    best = [float("inf")] * len(calls)
    for _ in range(rounds):
        for i, call in enumerate(calls):
            start = time.perf_counter()
            call()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


class NativeLibrary:
    """qhzarn_convert of the C library, into an output buffer that is allocated once."""

    def __init__(self, path):
        self.library = ctypes.CDLL(path)
        self.library.qhzarn_convert.argtypes = [
            ctypes.c_char_p,
            ctypes.c_size_t,
            ctypes.c_void_p,
            ctypes.c_size_t,
            ctypes.POINTER(ctypes.c_size_t),
            ctypes.c_uint,
        ]
        self.library.qhzarn_convert.restype = ctypes.c_int

    def converter_of(self, data):
        """A call that converts data, and checks that it gives what the module gives."""
        output = ctypes.create_string_buffer(qhzarn.max_converted_size(len(data)))
        length = ctypes.c_size_t()

        def convert():
            status = self.library.qhzarn_convert(data, len(data), output, len(output), ctypes.byref(length), 0)
            if status != 0:
                raise SystemExit(f"qhzarn_convert failed with status {status}")

        convert()
        if output.raw[: length.value] != qhzarn.convert(data):
            raise SystemExit("the module and the library give different results")
        return convert


def module_converter_of(data):
    return lambda: qhzarn.convert(data)


def copy_of(data):
    return bytes(bytearray(data))  # bytes(data) would be data itself


def pin_to(core):
    os.sched_setaffinity(0, {core})  # this thread alone


def time_one_thread(name, data, library, plan, core):
    pin_to(core)
    module, native = fastest_in_turns([module_converter_of(data), library.converter_of(data)], plan.rounds)
    ratio = native / module
    mark = "met" if ratio >= TARGET_RATIO else "MISSED"
    print(
        f"{name:12} {megabytes_per_second(len(data), module):9.0f} {megabytes_per_second(len(data), native):9.0f}"
        f" {ratio:7.2f}  {mark}"
    )


def time_threads(convert_calls, plan, cores):
    """Seconds that len(convert_calls) threads take to make their calls `plan.thread_rounds`
    times at once, each thread on a core of its own: from the first start to the last end, as
    the threads themselves see them."""
    ready = threading.Barrier(len(convert_calls))
    starts, ends = [], []

    def work(core, convert):
        pin_to(core)
        convert()  # warms the allocator
        ready.wait()
        starts.append(time.perf_counter())
        for _ in range(plan.thread_rounds):
            convert()
        ends.append(time.perf_counter())

    threads = [threading.Thread(target=work, args=(core, call)) for core, call in zip(cores, convert_calls)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return max(ends) - min(starts)


def print_thread_figures(name, data, library, plan, cores, counts):
    """MB/s of 1, 2, 4 threads converting copies of data of their own at once, through the module
    and through the library, turn about, and the speed-up over one thread."""
    faces = {"module": module_converter_of, "native": library.converter_of}
    figures = {face: [] for face in faces}
    for count in counts:
        best = {face: float("inf") for face in faces}
        for _ in range(plan.thread_turns):
            for face, converter_of in faces.items():
                calls = [converter_of(copy_of(data)) for _ in range(count)]
                best[face] = min(best[face], time_threads(calls, plan, cores))
        for face in faces:
            figures[face].append(megabytes_per_second(count * plan.thread_rounds * len(data), best[face]))
    for face, row in figures.items():
        print(f"{f'{name}, {face}':20} " + " ".join(f"{figure:9.0f} {figure / row[0]:8.2f}" for figure in row))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="fewer rounds and threads: keeps the benchmark working")
    parser.add_argument("library", help="the C library, libqhzarn.so.1")
    parser.add_argument("corpora", type=pathlib.Path, help="the folder of the corpora (qhzarn_corpus_bench)")
    options = parser.parse_args()
    plan = Plan(options.quick)
    cores = sorted(os.sched_getaffinity(0), reverse=True)
    library = NativeLibrary(options.library)
    texts = {name: (options.corpora / f"{name}{CORPUS_SUFFIX}").read_bytes() for name in CORPORA}

    print(f"qhzarn {qhzarn.__version__}, one thread on core {cores[0]}, fastest of {plan.rounds} rounds")
    print(f"{'corpus':12} {'module':>9} {'native':>9} {'ratio':>7}  (MB/s; target: ratio >= {TARGET_RATIO})")
    for name, data in texts.items():
        time_one_thread(name, data, library, plan, cores[0])

    counts = [count for count in plan.thread_counts if count <= len(cores)]
    print(
        f"\nthreads on cores {cores[: counts[-1]]}, each converting its own copy {plan.thread_rounds} times,"
        f" fastest of {plan.thread_turns} turns"
    )
    print(f"{'corpus':20} " + " ".join(f"{f'{count} MB/s':>9} {'speed-up':>8}" for count in counts))
    for name, data in texts.items():
        print_thread_figures(name, data, library, plan, cores, counts)

if __name__ == "__main__":
    main()
