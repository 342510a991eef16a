"""Convert Qh315 text to Zarn text.

Both encodings carry the glyphs of one script inside a Chinese double-byte byte stream; the
conversion is the one of the Windows DLL QhToZarnDLL, over length-delimited bytes.

    >>> import qhzarn
    >>> qhzarn.convert(b"\\xbe\\x2d\\xbe\\x34").hex(" ")
    'f9 c5 f8 d7'

convert() converts a whole text; Converter converts a text fed in pieces. Both take any
bytes-like object and return bytes, and both can first remove bracketed passages
(strip=True, or strip="exact" for the DLL's own rule). ``python3 -m qhzarn`` converts files.
"""

from qhzarn._qhzarn import Converter, __version__, convert, max_converted_size

__all__ = ["Converter", "convert", "max_converted_size", "__version__"]
