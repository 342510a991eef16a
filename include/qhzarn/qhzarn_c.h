/* qhzarn_c.h: the converter from Qh315 text to Zarn text as a C interface (C99 and C++), for
 * C programs and for other languages' foreign-function interfaces (ctypes, P/Invoke, Delphi).
 *
 * The library is libqhzarn.so.1 on Linux and qhzarn.dll on Windows. It converts exactly as the
 * C++ API (qhzarn/qhzarn.h) does, with the same engine.
 *
 * Input is length-delimited: a zero byte is an ordinary unit, copied through. Output is written
 * only inside the buffer given, from its first byte; nothing is zero-terminated.
 *
 * Bracket stripping, chosen by a flag:
 *  - QHZARN_STRIP removes every passage from an opening bracket A1 BC through the next closing
 *    bracket A1 BD, where both stand as units of the text: a byte of 0x80 or above takes the
 *    byte after it with it, so the A1 BD inside the characters D0 A1 BD DA (xiao jie) is no
 *    bracket. A closing bracket without an opening one before it is kept as text; an opening
 *    bracket that is never closed is kept with all that follows; of two opening brackets before
 *    a closing one, the later starts the passage.
 *  - QHZARN_STRIP_EXACT removes passages as mode 0 of the Windows DLL does, for results that
 *    must match the DLL's: brackets are found at any byte offset, also across two characters,
 *    and a closing bracket without an opening one drops all the text before it.
 *
 * Every function may be called from several threads at once, as long as each converter is
 * used by one thread at a time.
 */
#ifndef QHZARN_QHZARN_C_H
#define QHZARN_QHZARN_C_H

#include <stddef.h>

#if defined(_WIN32)
#define QHZARN_CALL __cdecl
#if defined(QHZARN_BUILDING_C_API)
#define QHZARN_API __declspec(dllexport)
#elif defined(QHZARN_STATIC)
#define QHZARN_API
#else
#define QHZARN_API __declspec(dllimport)
#endif
#else
#define QHZARN_CALL
#define QHZARN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of qhzarn_convert and qhzarn_converter_new; 0 converts the whole text. */
#define QHZARN_STRIP 1u       /* remove bracketed passages, by units */
#define QHZARN_STRIP_EXACT 2u /* remove them as the DLL's mode 0 does (byte offsets) */

/* Results. */
enum {
    QHZARN_INPUT_EMPTY = 0, /* all input was consumed (and, for qhzarn_convert, all output fit) */
    QHZARN_OUTPUT_FULL = 1, /* the output buffer is used up */
    QHZARN_INVALID = -1,    /* bad flags or arguments; nothing was read or written */
    QHZARN_NO_MEMORY = -2   /* memory for held text ran out (streaming only) */
};

/* The most bytes a text of n bytes converts to: 4 x n; 0 when that overflows (n > 0). */
QHZARN_API size_t QHZARN_CALL qhzarn_max_converted_size(size_t n);

/* Converts the whole text in[0, in_len) into out[0, out_cap). Returns QHZARN_INPUT_EMPTY when
 * the whole result fit, with its length in *out_len. When it does not fit, writes the first
 * out_cap bytes of the result, sets *out_len to the full length and returns QHZARN_OUTPUT_FULL;
 * so out == NULL, out_cap == 0 asks for the length alone. Uses no heap memory. Returns
 * QHZARN_INVALID and writes nothing for both strip flags at once, unknown flag bits, a null
 * out_len, or a null pointer with a nonzero length. */
QHZARN_API int QHZARN_CALL qhzarn_convert(const char *in, size_t in_len, char *out, size_t out_cap, size_t *out_len,
                                          unsigned flags);

/* A converter of text fed in pieces. */
typedef struct qhzarn_converter qhzarn_converter;

/* A new converter; NULL for bad flags or when no memory is left. */
QHZARN_API qhzarn_converter *QHZARN_CALL qhzarn_converter_new(unsigned flags);

/* Frees a converter; NULL is fine. */
QHZARN_API void QHZARN_CALL qhzarn_converter_free(qhzarn_converter *c);

/* Converts as much of in[0, in_len) into out[0, out_cap) as fits; last says that this input
 * ends the text.
 *  - Input is consumed from the front; *in_read says how much. QHZARN_INPUT_EMPTY means all of
 *    it was consumed; QHZARN_OUTPUT_FULL that the caller must call again with the unread input
 *    and fresh output space.
 *  - *out_written bytes of out, from its first byte, are converted text; later bytes of out are
 *    unspecified.
 *  - Input and output may be cut anywhere, down to single bytes: the concatenated output is
 *    always the result of qhzarn_convert on the whole text.
 *  - Output that a later unit can still change is held back: at most 14 bytes and a lead byte
 *    when converting; with QHZARN_STRIP also an open passage (the text after an opening bracket
 *    that is not closed yet); with QHZARN_STRIP_EXACT the text since the last bracket.
 *  - The call with last set that returns QHZARN_INPUT_EMPTY has delivered everything; the
 *    converter then starts a new text.
 * Returns QHZARN_INVALID, reading and writing nothing, for a null converter, in_read or
 * out_written, or a null buffer with a nonzero length. Returns QHZARN_NO_MEMORY when memory for
 * held text ran out; *in_read and *out_written still say what moved, and the converter must be
 * reset before it takes another text. */
QHZARN_API int QHZARN_CALL qhzarn_converter_convert(qhzarn_converter *c, const char *in, size_t in_len,
                                                    size_t *in_read, char *out, size_t out_cap, size_t *out_written,
                                                    int last);

/* Forgets the current text; the next call starts a new one. NULL is fine. */
QHZARN_API void QHZARN_CALL qhzarn_converter_reset(qhzarn_converter *c);

/* The library's version, "1.0.0.1". */
QHZARN_API const char *QHZARN_CALL qhzarn_version(void);

#ifdef __cplusplus
}
#endif

#endif
