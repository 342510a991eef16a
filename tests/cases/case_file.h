/* Reader for the table of export cases (cases.txt), shared by the native tests and the Windows
 * host program, which is plain C.
 *
 * One case per line, five fields separated by '|', and an optional "# name" at the end:
 *
 *     mode | source | target | targetSize | expected    # name
 *
 * mode and targetSize are decimal integers. source, target and expected are hex bytes separated
 * by spaces ("BE 2D"), where "XX*N" stands for N bytes XX and "-" for no bytes. The source is
 * handed to the export with a terminating zero added; target is the whole buffer before the call
 * and expected the whole buffer after it, so both have the same length. Blank lines and lines
 * starting with '#' are ignored.
 */
#ifndef QHZARN_CASE_FILE_H
#define QHZARN_CASE_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int line;
    int mode;
    int target_size;
    unsigned char* source; /* source_length bytes and a terminating zero */
    size_t source_length;
    unsigned char* target;   /* buffer_length bytes */
    unsigned char* expected; /* buffer_length bytes */
    size_t buffer_length;
    char name[96];
} qz_case;

typedef struct {
    qz_case* cases;
    size_t count;
} qz_case_list;

/* Reads the cases of the file at path. Returns 0 on success; otherwise writes a one-line
 * message to error and returns -1. */
int qz_read_cases(const char* path, qz_case_list* list, char* error, size_t error_size);

void qz_free_cases(qz_case_list* list);

/* The other case files (strip_cases.txt, the generated text cases) have the same form with other
 * fields: a row is a line of fields separated by '|' and an optional "# name". */
enum { QZ_MAX_FIELDS = 5 };

typedef struct {
    unsigned char* bytes; /* hex fields: length bytes and a terminating zero */
    size_t length;
    long number; /* number fields */
} qz_field;

typedef struct {
    int line;
    qz_field fields[QZ_MAX_FIELDS];
    char name[96];
} qz_row;

typedef struct {
    qz_row* rows;
    size_t count;
} qz_row_list;

/* Reads the rows of the file at path. kinds gives the fields in order, one letter each: 'n' a
 * decimal number, 'x' hex bytes. Returns 0 on success; otherwise writes a one-line message to
 * error and returns -1. */
int qz_read_rows(const char* path, const char* kinds, qz_row_list* list, char* error, size_t error_size);

void qz_free_rows(qz_row_list* list);

/* Writes bytes as "BE 2D ..." (at most limit bytes, then "...") into text. */
void qz_format_hex(const unsigned char* bytes, size_t length, size_t limit, char* text, size_t text_size);

#ifdef __cplusplus
}
#endif

#endif
