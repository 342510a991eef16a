/*
 * Turns tables of cases into lists on the heap, in two layers. The lower one goes through a text
 * line by line, skips blank and comment lines, cuts the others at their '|' signs in place, and
 * makes numbers or byte blocks of the pieces as a string of kinds directs. The upper one reads
 * five-field rows through it, checks that both buffers of a case are equally long, and moves the
 * byte blocks into its cases without copying them. Each list belongs to the caller until the
 * matching free function takes it back and leaves it empty.
 */
#include "case_file.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kLineMax = 1 << 16 };

/* An all-zero byte_buffer is a valid empty one, since realloc of a null pointer allocates. Whoever
   declares it frees bytes or passes them on. */
typedef struct {
    unsigned char* bytes;
    size_t length;
    size_t capacity;
} byte_buffer;

/* Room doubles from 64 bytes, so a long run costs few reallocations. When realloc fails the old
   block stays in the buffer, and the caller still has to free it. */
static int append_byte(byte_buffer* buffer, unsigned char b) {
    if (buffer->length == buffer->capacity) {
        size_t capacity = buffer->capacity ? 2 * buffer->capacity : 64;
        unsigned char* bytes = (unsigned char*)realloc(buffer->bytes, capacity);
        if (bytes == NULL) return -1;
        buffer->bytes = bytes;
        buffer->capacity = capacity;
    }
    buffer->bytes[buffer->length++] = b;
    return 0;
}

/* Works in place and may return a pointer past the start of s, so a heap block has to be freed
   through its own pointer and not through the result. The casts matter because isspace is
   undefined for negative char values. */
static char* trim(char* s) {
    char* end;
    while (isspace((unsigned char)*s)) ++s;
    end = s + strlen(s);
    while (end > s && isspace((unsigned char)end[-1])) --end;
    *end = 0;
    return s;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Parses "BE 2D 00*8" or "-" into buffer. */
static int parse_bytes(char* field, byte_buffer* buffer) {
    /* strtok writes zeros into field and keeps its place between calls, hence the null argument
       after the first token. "BE 2D 00*8" gives 1 + 1 + 8 = 10 bytes. */
    char* token;
    char* rest = field;
    if (strcmp(field, "-") == 0) return 0;
    while ((token = strtok(rest, " \t")) != NULL) {
        int high, low;
        long repeat = 1;
        rest = NULL;
        if (strlen(token) < 2 || (high = hex_value(token[0])) < 0 || (low = hex_value(token[1])) < 0) return -1;
        if (token[2] == '*') {
            char* end;
            repeat = strtol(token + 3, &end, 10);
            if (*end != 0 || repeat < 0) return -1;
        } else if (token[2] != 0) {
            return -1;
        }
        while (repeat-- > 0) {
            if (append_byte(buffer, (unsigned char)(high * 16 + low)) != 0) return -1;
        }
    }
    return 0;
}

/* The whole field must be used up: "12x" and an empty field are refused. */
static int parse_number(const char* field, long* value) {
    char* end;
    *value = strtol(field, &end, 10);
    return *field == 0 || *end != 0 ? -1 : 0;
}

static void free_fields(qz_row* row) {
    int k;
    for (k = 0; k < QZ_MAX_FIELDS; ++k) free(row->fields[k].bytes);
}

/* Parses one field of the given kind; hex bytes get a terminating zero after them. */
static int parse_field(char* text, char kind, qz_field* field) {
    byte_buffer bytes = {0};
    if (kind == 'n') return parse_number(text, &field->number);
    /* The added zero means that "-" too yields a block that is not null, with length 0; the length
       below leaves that zero out. */
    if (parse_bytes(text, &bytes) != 0 || append_byte(&bytes, 0) != 0) {
        free(bytes.bytes);
        return -1;
    }
    field->bytes = bytes.bytes;
    field->length = bytes.length - 1;
    return 0;
}

/* The name is cut off before the fields are split, so it may contain '|'. A row that fails frees
   what it had parsed, and since the caller has not counted it yet, qz_free_rows does not free it
   again. */
static int parse_row(char* line, int number, const char* kinds, qz_row* row, char* error, size_t error_size) {
    const int count = (int)strlen(kinds);
    char* comment = strchr(line, '#');
    int k;
    memset(row, 0, sizeof *row);
    row->line = number;
    if (comment != NULL) {
        *comment = 0;
        strncpy(row->name, trim(comment + 1), sizeof row->name - 1);
    }
    for (k = 0; k < count; ++k) {
        char* bar = k + 1 < count ? strchr(line, '|') : NULL;
        if (k + 1 < count && bar == NULL) {
            snprintf(error, error_size, "line %d: expected %d fields separated by '|'", number, count);
            free_fields(row);
            return -1;
        }
        if (bar != NULL) *bar = 0;
        /* Any '|' still left in the last field means that the line has too many fields. */
        if ((k + 1 == count && strchr(line, '|') != NULL) || parse_field(trim(line), kinds[k], &row->fields[k]) != 0) {
            snprintf(error, error_size, "line %d: malformed case", number);
            free_fields(row);
            return -1;
        }
        if (bar != NULL) line = bar + 1;
    }
    return 0;
}

/* kinds may have at most QZ_MAX_FIELDS letters, because each letter's position is used as an index
   into the row's fields. Line numbers count skipped lines too. */
int qz_read_rows(const char* path, const char* kinds, qz_row_list* list, char* error, size_t error_size) {
    FILE* file = fopen(path, "r");
    char* line;
    size_t capacity = 0;
    int number = 0;
    list->rows = NULL;
    list->count = 0;
    if (file == NULL) {
        snprintf(error, error_size, "%s: cannot open", path);
        return -1;
    }
    line = (char*)malloc(kLineMax);
    while (line != NULL && fgets(line, kLineMax, file) != NULL) {
        char* text = trim(line);
        ++number;
        if (*text == 0 || *text == '#') continue;
        if (list->count == capacity) {
            qz_row* rows;
            capacity = capacity ? 2 * capacity : 256;
            rows = (qz_row*)realloc(list->rows, capacity * sizeof *rows);
            if (rows == NULL) break;
            list->rows = rows;
        }
        if (parse_row(text, number, kinds, &list->rows[list->count], error, error_size) != 0) {
            free(line);
            fclose(file);
            qz_free_rows(list);
            return -1;
        }
        ++list->count;
    }
    free(line);
    fclose(file);
    return 0;
}

void qz_free_rows(qz_row_list* list) {
    size_t k;
    for (k = 0; k < list->count; ++k) free_fields(&list->rows[k]);
    free(list->rows);
    list->rows = NULL;
    list->count = 0;
}

enum { kModeField, kSourceField, kTargetField, kTargetSizeField, kExpectedField };

/* Moves the fields of an export case's row into c. */
static void take_case(qz_row* row, qz_case* c) {
    c->line = row->line;
    c->mode = (int)row->fields[kModeField].number;
    c->target_size = (int)row->fields[kTargetSizeField].number;
    c->source = row->fields[kSourceField].bytes;
    c->source_length = row->fields[kSourceField].length;
    c->target = row->fields[kTargetField].bytes;
    c->expected = row->fields[kExpectedField].bytes;
    c->buffer_length = row->fields[kTargetField].length;
    memcpy(c->name, row->name, sizeof c->name);
    /* The byte blocks now belong to c. With the row's pointers cleared, qz_free_rows frees only
       null pointers here. */
    memset(row->fields, 0, sizeof row->fields);
}

int qz_read_cases(const char* path, qz_case_list* list, char* error, size_t error_size) {
    qz_row_list rows;
    size_t k;
    list->cases = NULL;
    list->count = 0;
    if (qz_read_rows(path, "nxxnx", &rows, error, error_size) != 0) return -1;
    for (k = 0; k < rows.count; ++k) {
        const qz_row* row = &rows.rows[k];
        if (row->fields[kTargetField].length != row->fields[kExpectedField].length) {
            snprintf(error, error_size, "line %d: target has %lu bytes, expected %lu", row->line,
                     (unsigned long)row->fields[kTargetField].length,
                     (unsigned long)row->fields[kExpectedField].length);
            qz_free_rows(&rows);
            return -1;
        }
    }
    /* calloc may return null for zero elements, so an empty table asks for one; null then means
       only that memory ran out. */
    list->cases = (qz_case*)calloc(rows.count ? rows.count : 1, sizeof *list->cases);
    if (list->cases == NULL) {
        snprintf(error, error_size, "%s: out of memory", path);
        qz_free_rows(&rows);
        return -1;
    }
    for (k = 0; k < rows.count; ++k) take_case(&rows.rows[k], &list->cases[k]);
    list->count = rows.count;
    qz_free_rows(&rows);
    return 0;
}

void qz_free_cases(qz_case_list* list) {
    size_t k;
    for (k = 0; k < list->count; ++k) {
        free(list->cases[k].source);
        free(list->cases[k].target);
        free(list->cases[k].expected);
    }
    free(list->cases);
    list->cases = NULL;
    list->count = 0;
}

void qz_format_hex(const unsigned char* bytes, size_t length, size_t limit, char* text, size_t text_size) {
    size_t k, used = 0;
    if (text_size == 0) return;
    text[0] = 0;
    /* An item takes at most three characters and the terminating zero. BE 2D 00 with limit 2 and
       enough room gives "BE 2D ...". */
    for (k = 0; k < length && k < limit && used + 4 < text_size; ++k) {
        used += (size_t)snprintf(text + used, text_size - used, k ? " %02X" : "%02X", bytes[k]);
    }
    if (k < length && used + 5 < text_size) snprintf(text + used, text_size - used, " ...");
}
