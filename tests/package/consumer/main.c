/* Converts one text in one call and in two pieces, with and without the unit strip, as a C
 * program using the installed C library would. */
#include <qhzarn/qhzarn_c.h>

#include <stdio.h>
#include <string.h>

/* BE 2D BE 34: a glyph and the marked glyph that merges with it; then the characters D0 A1 BD DA
 * with a closing bracket inside them, which the unit strip keeps, and a bracketed passage. */
static const char kText[] = "\xBE\x2D\xBE\x34\xD0\xA1\xBD\xDA\xA1\xBC" "x\xA1\xBD";
static const char kConverted[] = "\xF9\xC5\xF8\xD7\xD0\xA1\xBD\xDA\xA1\xBC" "x\xA1\xBD";
static const char kStripped[] = "\xF9\xC5\xF8\xD7\xD0\xA1\xBD\xDA";

static int converts(unsigned flags, const char* expected) {
    char out[64];
    size_t length = 0, read = 0, written = 0, streamed = 0;
    const size_t n = sizeof kText - 1;
    qhzarn_converter* c = qhzarn_converter_new(flags);
    int ok = c != NULL && qhzarn_convert(kText, n, out, sizeof out, &length, flags) == QHZARN_INPUT_EMPTY &&
             length == strlen(expected) && memcmp(out, expected, length) == 0;
    ok = ok && qhzarn_converter_convert(c, kText, 3, &read, out, sizeof out, &written, 0) == QHZARN_INPUT_EMPTY;
    streamed = written;
    ok = ok && qhzarn_converter_convert(c, kText + 3, n - 3, &read, out + streamed, sizeof out - streamed,
                                        &written, 1) == QHZARN_INPUT_EMPTY;
    streamed += written;
    ok = ok && streamed == strlen(expected) && memcmp(out, expected, streamed) == 0;
    qhzarn_converter_free(c);
    return ok;
}

int main(void) {
    if (!converts(0, kConverted) || !converts(QHZARN_STRIP, kStripped)) {
        fprintf(stderr, "c_consumer: wrong conversion\n");
        return 1;
    }
    printf("c_consumer: qhzarn %s converts\n", qhzarn_version());
    return 0;
}
