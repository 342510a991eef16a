/* The C interface from C (C99, built with -pedantic -Werror over the header):
 *
 *     capi_test TEXT_CASES STRIP_CASES
 *
 * Every text case through qhzarn_convert, length-delimited (bytes after the text are no input),
 * with the size query and every output capacity that cuts the result; the tricky texts split at
 * every byte through the streaming functions, into spans followed by canaries; the strip cases
 * under both strips; the size bound, bad arguments, the converter's life and the version. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "case_file.h"
#include "qhzarn/qhzarn_c.h"

enum { kFlagsField, kSourceField, kResultField };
enum { kSourceOfStrip, kByUnitsField, kExactField };

enum { kCanaryBytes = 16, kCanary = 0x5A };

/* Results up to this length are cut at every capacity, longer ones at a few. */
enum { kCutEveryCapacityUpTo = 64 };

/* Bytes put after a text in memory that would change its result if they were read as input:
 * a marked glyph that merges with a glyph before it, and a closing bracket. */
static const char kTrap[] = "\xBE\x34\xA1\xBD";

static int failures;
static const char* current = "";

static void fail(int line, const char* what) {
    if (failures++ < 20) fprintf(stderr, "capi_test.c:%d: %s: %s\n", line, current, what);
}

#define CHECK(condition)                              \
    do {                                              \
        if (!(condition)) fail(__LINE__, #condition); \
    } while (0)

typedef struct {
    unsigned char* bytes;
    size_t length;
    size_t capacity;
} buffer;

static void append(buffer* b, const unsigned char* bytes, size_t length) {
    if (b->length + length > b->capacity) {
        size_t capacity = 2 * (b->length + length) + 64;
        unsigned char* grown = (unsigned char*)realloc(b->bytes, capacity);
        if (grown == NULL) {
            fprintf(stderr, "capi_test: out of memory\n");
            exit(2);
        }
        b->bytes = grown;
        b->capacity = capacity;
    }
    if (length > 0) memcpy(b->bytes + b->length, bytes, length);
    b->length += length;
}

static int same_bytes(const unsigned char* a, size_t a_length, const unsigned char* b, size_t b_length) {
    return a_length == b_length && (a_length == 0 || memcmp(a, b, a_length) == 0);
}

static int canaries_intact(const unsigned char* canaries) {
    int k;
    for (k = 0; k < kCanaryBytes; ++k) {
        if (canaries[k] != kCanary) return 0;
    }
    return 1;
}

/* A copy of text[0, n) followed by kTrap, so that a read past n changes the result. */
static char* trapped_copy(const unsigned char* text, size_t n) {
    char* copy = (char*)malloc(n + sizeof kTrap);
    if (copy == NULL) exit(2);
    if (n > 0) memcpy(copy, text, n);
    memcpy(copy + n, kTrap, sizeof kTrap);
    return copy;
}

/* qhzarn_convert into a buffer of `capacity` bytes followed by canaries: the first bytes of the
 * result up to the capacity, and the result's full length. */
static void check_capacity(const char* text, size_t n, unsigned flags, const buffer* result, size_t capacity) {
    const size_t kept = capacity < result->length ? capacity : result->length;
    unsigned char* out = (unsigned char*)malloc(capacity + kCanaryBytes);
    size_t length = 0;
    int status;
    if (out == NULL) exit(2);
    memset(out, kCanary, capacity + kCanaryBytes);
    status = qhzarn_convert(text, n, (char*)out, capacity, &length, flags);
    CHECK(status == (capacity >= result->length ? QHZARN_INPUT_EMPTY : QHZARN_OUTPUT_FULL));
    CHECK(length == result->length);
    CHECK(same_bytes(out, kept, result->bytes, kept));
    CHECK(canaries_intact(out + capacity));
    free(out);
}

static void check_one_shot(const qz_row* row) {
    const unsigned flags = (unsigned)row->fields[kFlagsField].number;
    const size_t n = row->fields[kSourceField].length;
    char* text = trapped_copy(row->fields[kSourceField].bytes, n);
    buffer result;
    size_t capacity, length = 0;
    result.bytes = row->fields[kResultField].bytes;
    result.length = row->fields[kResultField].length;

    CHECK(qhzarn_convert(text, n, NULL, 0, &length, flags) ==
          (result.length == 0 ? QHZARN_INPUT_EMPTY : QHZARN_OUTPUT_FULL));
    CHECK(length == result.length);
    CHECK(length <= qhzarn_max_converted_size(n));
    check_capacity(text, n, flags, &result, qhzarn_max_converted_size(n));
    if (result.length <= kCutEveryCapacityUpTo) {
        for (capacity = 0; capacity <= result.length; ++capacity) check_capacity(text, n, flags, &result, capacity);
    } else {
        check_capacity(text, n, flags, &result, 1);
        check_capacity(text, n, flags, &result, result.length / 2);
        check_capacity(text, n, flags, &result, result.length - 1);
        check_capacity(text, n, flags, &result, result.length);
    }
    free(text);
}

/* Feeds one piece of a text through c into spans of span_size bytes, each followed by canaries,
 * and appends the output. Returns 0, or -1 after a fault. */
static int stream_piece(qhzarn_converter* c, const char* piece, size_t n, int last, size_t span_size, buffer* out) {
    unsigned char* span = (unsigned char*)malloc(span_size + kCanaryBytes);
    size_t at = 0, calls;
    int result = -1;
    if (span == NULL) exit(2);
    for (calls = 0; calls < 16 * (n + 16); ++calls) {
        size_t read = SIZE_MAX, written = SIZE_MAX;
        int status;
        memset(span, kCanary, span_size + kCanaryBytes);
        status = qhzarn_converter_convert(c, piece + at, n - at, &read, (char*)span, span_size, &written, last);
        if (status != QHZARN_INPUT_EMPTY && status != QHZARN_OUTPUT_FULL) break;
        if (read > n - at || written > span_size || !canaries_intact(span + span_size)) break;
        append(out, span, written);
        at += read;
        if (status == QHZARN_INPUT_EMPTY) {
            result = at == n ? 0 : -1;
            break;
        }
    }
    free(span);
    return result;
}

/* The text cut at `cut`, the second piece ending it, through a converter of the flags. */
static int stream_split(unsigned flags, const char* text, size_t n, size_t cut, size_t span_size, buffer* out) {
    qhzarn_converter* c = qhzarn_converter_new(flags);
    int result;
    if (c == NULL) return -1;
    out->length = 0;
    result = stream_piece(c, text, cut, 0, span_size, out);
    if (result == 0) result = stream_piece(c, text + cut, n - cut, 1, span_size, out);
    qhzarn_converter_free(c);
    return result;
}

static void check_every_split(const qz_row* row) {
    static const size_t kSpanSizes[] = {1, 5, 4096};
    const unsigned flags = (unsigned)row->fields[kFlagsField].number;
    const size_t n = row->fields[kSourceField].length;
    const unsigned char* result = row->fields[kResultField].bytes;
    const size_t result_length = row->fields[kResultField].length;
    char* text = trapped_copy(row->fields[kSourceField].bytes, n);
    buffer out = {NULL, 0, 0};
    size_t cut, s;
    for (cut = 0; cut <= n; ++cut) {
        for (s = 0; s < sizeof kSpanSizes / sizeof kSpanSizes[0]; ++s) {
            const int streamed = stream_split(flags, text, n, cut, kSpanSizes[s], &out);
            if (streamed != 0 || !same_bytes(out.bytes, out.length, result, result_length)) {
                fprintf(stderr, "  split at %lu, spans of %lu\n", (unsigned long)cut, (unsigned long)kSpanSizes[s]);
                fail(__LINE__, "streamed output differs from the text case");
                cut = n;
                break;
            }
        }
    }
    free(out.bytes);
    free(text);
}

static int read_rows(const char* path, const char* kinds, qz_row_list* rows) {
    char error[256];
    if (qz_read_rows(path, kinds, rows, error, sizeof error) != 0) {
        fprintf(stderr, "capi_test: %s\n", error);
        return -1;
    }
    if (rows->count == 0) {
        fprintf(stderr, "capi_test: %s holds no case\n", path);
        return -1;
    }
    return 0;
}

static int test_text_cases(const char* path) {
    qz_row_list rows;
    size_t k;
    if (read_rows(path, "nxx", &rows) != 0) return -1;
    for (k = 0; k < rows.count; ++k) {
        current = rows.rows[k].name;
        check_one_shot(&rows.rows[k]);
        if (strncmp(rows.rows[k].name, "tricky: ", 8) == 0) check_every_split(&rows.rows[k]);
    }
    qz_free_rows(&rows);
    return 0;
}

/* The converted text of bytes[0, n) under flags, from a buffer of the maximal size. */
static buffer converted(const unsigned char* bytes, size_t n, unsigned flags) {
    buffer out;
    out.capacity = qhzarn_max_converted_size(n) + 1;
    out.bytes = (unsigned char*)malloc(out.capacity);
    out.length = 0;
    if (out.bytes == NULL) exit(2);
    CHECK(qhzarn_convert((const char*)bytes, n, (char*)out.bytes, out.capacity, &out.length, flags) ==
          QHZARN_INPUT_EMPTY);
    return out;
}

static void check_strip(const qz_field* source, unsigned flags, const qz_field* stripped) {
    buffer whole = converted(source->bytes, source->length, flags);
    buffer expected = converted(stripped->bytes, stripped->length, 0);
    CHECK(same_bytes(whole.bytes, whole.length, expected.bytes, expected.length));
    free(whole.bytes);
    free(expected.bytes);
}

static int test_strip_cases(const char* path) {
    qz_row_list rows;
    size_t k;
    if (read_rows(path, "xxx", &rows) != 0) return -1;
    for (k = 0; k < rows.count; ++k) {
        const qz_field* fields = rows.rows[k].fields;
        current = rows.rows[k].name;
        check_strip(&fields[kSourceOfStrip], QHZARN_STRIP, &fields[kByUnitsField]);
        check_strip(&fields[kSourceOfStrip], QHZARN_STRIP_EXACT, &fields[kExactField]);
    }
    qz_free_rows(&rows);
    return 0;
}

static void test_max_converted_size(void) {
    current = "qhzarn_max_converted_size";
    CHECK(qhzarn_max_converted_size(0) == 0);
    CHECK(qhzarn_max_converted_size(5) == 20);
    CHECK(qhzarn_max_converted_size(SIZE_MAX / 4) == SIZE_MAX / 4 * 4);
    CHECK(qhzarn_max_converted_size(SIZE_MAX / 4 + 1) == 0);
    CHECK(qhzarn_max_converted_size(SIZE_MAX) == 0);
}

/* Bad arguments: QHZARN_INVALID, and nothing read or written. */
static void test_bad_arguments(void) {
    static const unsigned kBadFlags[] = {QHZARN_STRIP | QHZARN_STRIP_EXACT, 4u, 0x80000000u, ~0u};
    char out[8];
    size_t length = 77, read = 77, written = 77;
    qhzarn_converter* c = qhzarn_converter_new(0);
    size_t k;
    current = "bad arguments";
    memset(out, kCanary, sizeof out);
    for (k = 0; k < sizeof kBadFlags / sizeof kBadFlags[0]; ++k) {
        CHECK(qhzarn_convert("A", 1, out, sizeof out, &length, kBadFlags[k]) == QHZARN_INVALID);
        CHECK(qhzarn_converter_new(kBadFlags[k]) == NULL);
    }
    CHECK(qhzarn_convert("A", 1, out, sizeof out, NULL, 0) == QHZARN_INVALID);
    CHECK(qhzarn_convert(NULL, 1, out, sizeof out, &length, 0) == QHZARN_INVALID);
    CHECK(qhzarn_convert("A", 1, NULL, 1, &length, 0) == QHZARN_INVALID);
    CHECK(length == 77 && out[0] == kCanary);

    CHECK(c != NULL);
    CHECK(qhzarn_converter_convert(NULL, "A", 1, &read, out, sizeof out, &written, 1) == QHZARN_INVALID);
    CHECK(qhzarn_converter_convert(c, "A", 1, NULL, out, sizeof out, &written, 1) == QHZARN_INVALID);
    CHECK(qhzarn_converter_convert(c, "A", 1, &read, out, sizeof out, NULL, 1) == QHZARN_INVALID);
    CHECK(qhzarn_converter_convert(c, NULL, 1, &read, out, sizeof out, &written, 1) == QHZARN_INVALID);
    CHECK(qhzarn_converter_convert(c, "A", 1, &read, NULL, 1, &written, 1) == QHZARN_INVALID);
    CHECK(read == 77 && written == 77 && out[0] == kCanary);

    /* Null pointers with no length are empty buffers. */
    CHECK(qhzarn_convert(NULL, 0, NULL, 0, &length, QHZARN_STRIP) == QHZARN_INPUT_EMPTY && length == 0);
    CHECK(qhzarn_converter_convert(c, NULL, 0, &read, NULL, 0, &written, 1) == QHZARN_INPUT_EMPTY);
    CHECK(read == 0 && written == 0);
    qhzarn_converter_free(c);
    qhzarn_converter_free(NULL);
    qhzarn_converter_reset(NULL);
}

/* A converter left in the middle of a text (an open passage, a held glyph) converts the next
 * text from its start after a reset, and after a finished text without one. */
static void test_converter_life(void) {
    static const char kFirst[] =
        "\xBE\x37"
        "A\xA1\xBC"
        "x";
    static const char kSecond[] =
        "\xBE\x7C"
        "b";
    const unsigned flags[] = {0, QHZARN_STRIP, QHZARN_STRIP_EXACT};
    size_t k;
    current = "converter life";
    for (k = 0; k < sizeof flags / sizeof flags[0]; ++k) {
        buffer expected = converted((const unsigned char*)kSecond, 3, flags[k]);
        buffer out = {NULL, 0, 0};
        qhzarn_converter* c = qhzarn_converter_new(flags[k]);
        char span[64];
        size_t read, written;
        CHECK(c != NULL);
        CHECK(qhzarn_converter_convert(c, kFirst, 6, &read, span, sizeof span, &written, 0) == QHZARN_INPUT_EMPTY);
        qhzarn_converter_reset(c);
        CHECK(stream_piece(c, kSecond, 3, 1, 1, &out) == 0);
        CHECK(same_bytes(out.bytes, out.length, expected.bytes, expected.length));
        out.length = 0;
        CHECK(stream_piece(c, kSecond, 3, 1, 4096, &out) == 0);
        CHECK(same_bytes(out.bytes, out.length, expected.bytes, expected.length));
        qhzarn_converter_free(c);
        free(out.bytes);
        free(expected.bytes);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s TEXT_CASES STRIP_CASES\n", argv[0]);
        return 2;
    }
    if (test_text_cases(argv[1]) != 0 || test_strip_cases(argv[2]) != 0) return 2;
    test_max_converted_size();
    test_bad_arguments();
    test_converter_life();
    current = "qhzarn_version";
    CHECK(strcmp(qhzarn_version(), QHZARN_EXPECTED_VERSION) == 0);
    if (failures > 0) {
        fprintf(stderr, "capi_test: %d failures\n", failures);
        return 1;
    }
    printf("capi_test: all checks passed\n");
    return 0;
}
