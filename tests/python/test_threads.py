"""Threads that convert at once, each its own texts, through qhzarn.convert and their own
converters: every thread gets the results that one thread alone gets."""

import concurrent.futures
import random

from conftest import STRIP_CHOICES

import qhzarn

SEED = 20261225
THREADS = 4
TEXTS = 16
TEXT_BYTES = 1 << 20
PIECE_BYTES = 64 << 10


def texts(text_cases):
    """Long texts made of the sources of the text cases, each with a strip choice."""
    rng = random.Random(SEED)
    sources = [case.source for case in text_cases]
    made = []
    for i in range(TEXTS):
        parts, size = [], 0
        while size < TEXT_BYTES:
            parts.append(rng.choice(sources))
            size += len(parts[-1])
        made.append((b"".join(parts), STRIP_CHOICES[i % len(STRIP_CHOICES)]))
    return made


def convert_in_pieces(text, strip):
    converter = qhzarn.Converter(strip=strip)
    pieces = [text[at : at + PIECE_BYTES] for at in range(0, len(text), PIECE_BYTES)]
    return b"".join(converter.convert(piece) for piece in pieces) + converter.convert(b"", final=True)


def test_threads_converting_at_once_get_what_one_thread_gets(text_cases):
    work = texts(text_cases)
    alone = [qhzarn.convert(text, strip=strip) for text, strip in work]
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        whole = list(pool.map(lambda job: qhzarn.convert(job[0], strip=job[1]), work))
        pieces = list(pool.map(lambda job: convert_in_pieces(*job), work))
    assert whole == alone
    assert pieces == alone
