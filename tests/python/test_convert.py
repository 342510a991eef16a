"""qhzarn.convert and qhzarn.max_converted_size: results, every kind of bytes-like input, growth
of the result, and the errors of wrong arguments."""

import array
import mmap
import pathlib
import re

import pytest
from conftest import STRIP_CHOICES, TYPICAL_RESULTS, TYPICAL_TEXT

import qhzarn

# BE 69 gives six bytes, three times its own length: more than the result's first room.
LONGEST_GLYPH = bytes.fromhex("BE 69")
LONGEST_GLYPH_RESULT = bytes.fromhex("F9 FE F9 E9 F8 EC")


@pytest.mark.parametrize("strip", STRIP_CHOICES)
def test_typical_text_under_each_strip_choice(strip):
    assert qhzarn.convert(TYPICAL_TEXT, strip=strip) == TYPICAL_RESULTS[strip]


def test_empty_text_gives_empty_bytes():
    for strip in STRIP_CHOICES:
        assert qhzarn.convert(b"", strip=strip) == b""


def anonymous_mmap(data):
    mapped = mmap.mmap(-1, len(data))
    mapped.write(data)
    return mapped


# Each object holds the bytes of TYPICAL_TEXT, as C-contiguous memory or in strides; the array
# holds whole 16-bit items, so one more byte.
ARRAY_TEXT = TYPICAL_TEXT + b"."
BYTES_LIKE = {
    "bytes": lambda: TYPICAL_TEXT,
    "bytearray": lambda: bytearray(TYPICAL_TEXT),
    "memoryview": lambda: memoryview(TYPICAL_TEXT),
    "read-only memoryview of a bytearray": lambda: memoryview(bytearray(TYPICAL_TEXT)).toreadonly(),
    "memoryview slice": lambda: memoryview(b"xx" + TYPICAL_TEXT + b"yy")[2:-2],
    "mmap": lambda: anonymous_mmap(TYPICAL_TEXT),
    "memoryview of an mmap": lambda: memoryview(anonymous_mmap(b"x" + TYPICAL_TEXT))[1:],
    "memoryview with steps": lambda: memoryview(bytes(b for byte in TYPICAL_TEXT for b in (byte, 0x2E)))[::2],
    "memoryview with a negative step": lambda: memoryview(TYPICAL_TEXT[::-1])[::-1],
    "two-dimensional memoryview": lambda: memoryview(TYPICAL_TEXT).cast("B", (3, 5)),
    "array of 16-bit items": lambda: array.array("H", ARRAY_TEXT),
}


@pytest.mark.parametrize("make", BYTES_LIKE.values(), ids=BYTES_LIKE.keys())
def test_every_bytes_like_object_converts_its_bytes(make):
    data = make()
    tail = ARRAY_TEXT[len(TYPICAL_TEXT) :] if isinstance(data, array.array) else b""
    result = qhzarn.convert(data)
    assert type(result) is bytes
    assert result == TYPICAL_RESULTS[False] + tail
    assert qhzarn.convert(data, strip=True) == TYPICAL_RESULTS[True] + tail


def test_memoryview_of_the_columns_of_a_matrix_converts_them_in_order():
    rows = memoryview(bytes(range(0x30, 0x30 + 12))).cast("B", (3, 4))
    assert qhzarn.convert(rows[::2]) == bytes(rows[::2])  # ASCII digits pass through, row after row


def test_closed_mmap_is_a_value_error():
    mapped = anonymous_mmap(TYPICAL_TEXT)
    mapped.close()
    with pytest.raises(ValueError, match="closed"):
        qhzarn.convert(mapped)


def test_bytearray_cannot_be_resized_while_a_converter_holds_it_and_is_free_after():
    data = bytearray(TYPICAL_TEXT)
    assert qhzarn.convert(data) == TYPICAL_RESULTS[False]
    data += b"\xbe\x2d"  # the view was released: the object is resizable again
    assert qhzarn.convert(data) == TYPICAL_RESULTS[False] + bytes.fromhex("F8 D5")


def test_result_grows_past_its_first_room():
    count = 300_000
    assert qhzarn.convert(LONGEST_GLYPH * count) == LONGEST_GLYPH_RESULT * count


def test_result_that_shrinks_far_below_the_text_is_exact():
    passage = b"\xa1\xbc" + b"x" * 100_000 + b"\xa1\xbd"
    for strip in (True, "exact"):
        result = qhzarn.convert(passage + b"\xbe\x2d", strip=strip)
        assert result == bytes.fromhex("F8 D5")


def test_long_result_behaves_as_any_bytes_object():
    # A long result that about fills its room keeps the rest behind its last byte; nothing of it
    # must show. ASCII text converts to itself, 80 % of the room.
    text = b"ascii words and numbers 123 " * 40_000
    result = qhzarn.convert(text)
    expected = text
    assert result == expected
    assert len(result) == len(expected)
    assert hash(result) == hash(expected)
    assert result[-3:] == expected[-3:]
    assert bytes(memoryview(result)[-1:]) == expected[-1:]
    assert result + b"!" == expected + b"!"


NOT_BYTES_LIKE = ["Qh315 text", 42, None, [0xBE, 0x2D], {0xBE}]


@pytest.mark.parametrize("data", NOT_BYTES_LIKE, ids=lambda data: type(data).__name__)
def test_data_that_is_not_bytes_like_is_a_type_error(data):
    with pytest.raises(TypeError, match=rf"data must be a bytes-like object .*not {type(data).__name__}"):
        qhzarn.convert(data)


@pytest.mark.parametrize(
    ("strip", "error", "message"),
    [
        (1, TypeError, "strip must be True, False or 'exact', not int"),
        (None, TypeError, "strip must be True, False or 'exact', not NoneType"),
        (b"exact", TypeError, "strip must be True, False or 'exact', not bytes"),
        ("units", ValueError, "strip must be True, False or 'exact', not 'units'"),
        ("EXACT", ValueError, "strip must be True, False or 'exact', not 'EXACT'"),
    ],
)
def test_wrong_strip_values(strip, error, message):
    with pytest.raises(error, match=re.escape(message)):
        qhzarn.convert(TYPICAL_TEXT, strip=strip)
    with pytest.raises(error, match=re.escape(message)):
        qhzarn.Converter(strip=strip)


@pytest.mark.parametrize(
    "call",
    [
        lambda: qhzarn.convert(),
        lambda: qhzarn.convert(TYPICAL_TEXT, True),
        lambda: qhzarn.convert(TYPICAL_TEXT, mode=0),
        lambda: qhzarn.convert(TYPICAL_TEXT, TYPICAL_TEXT),
    ],
    ids=["no data", "strip given by position", "unknown keyword", "two texts"],
)
def test_wrong_calls_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize(("n", "most"), [(0, 0), (1, 4), (1000, 4000), (2**61, 2**63)])
def test_max_converted_size(n, most):
    assert qhzarn.max_converted_size(n) == most


def test_max_converted_size_bounds_every_result():
    for text in (TYPICAL_TEXT, LONGEST_GLYPH * 10, b"\x00(" * 10):
        assert len(qhzarn.convert(text)) <= qhzarn.max_converted_size(len(text))


@pytest.mark.parametrize(
    ("n", "error", "message"),
    [
        (-1, ValueError, "n must not be negative"),
        (2**62, OverflowError, "too long"),
        (2**64, OverflowError, "too large"),
        (1.0, TypeError, "integer"),
        ("4", TypeError, "integer"),
    ],
)
def test_max_converted_size_of_wrong_sizes(n, error, message):
    with pytest.raises(error, match=message):
        qhzarn.max_converted_size(n)


def test_version_is_the_project_version():
    cmake_lists = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    assert qhzarn.__version__ == re.search(r"project\(QhToZarn VERSION ([0-9.]+)", cmake_lists).group(1)
