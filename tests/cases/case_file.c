#include "case_file.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kFieldCount = 5, kLineMax = 1 << 16 };

typedef struct {
    unsigned char* bytes;
    size_t length;
    size_t capacity;
} byte_buffer;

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

static int parse_int(const char* field, int* value) {
    char* end;
    long v = strtol(field, &end, 10);
    if (*field == 0 || *end != 0) return -1;
    *value = (int)v;
    return 0;
}

static int parse_line(char* line, int number, qz_case* c, char* error, size_t error_size) {
    char* fields[kFieldCount];
    char* comment = strchr(line, '#');
    byte_buffer source = {0}, target = {0}, expected = {0};
    int k;
    memset(c, 0, sizeof *c);
    c->line = number;
    if (comment != NULL) {
        *comment = 0;
        strncpy(c->name, trim(comment + 1), sizeof c->name - 1);
    }
    for (k = 0; k < kFieldCount; ++k) {
        char* bar = k + 1 < kFieldCount ? strchr(line, '|') : NULL;
        if (k + 1 < kFieldCount && bar == NULL) {
            snprintf(error, error_size, "line %d: expected %d fields separated by '|'", number, kFieldCount);
            return -1;
        }
        if (bar != NULL) *bar = 0;
        fields[k] = trim(line);
        line = bar + 1;
    }
    if (strchr(fields[kFieldCount - 1], '|') != NULL || parse_int(fields[0], &c->mode) != 0 ||
        parse_int(fields[3], &c->target_size) != 0 || parse_bytes(fields[1], &source) != 0 ||
        parse_bytes(fields[2], &target) != 0 || parse_bytes(fields[4], &expected) != 0 ||
        append_byte(&source, 0) != 0) {
        snprintf(error, error_size, "line %d: malformed case", number);
        free(source.bytes);
        free(target.bytes);
        free(expected.bytes);
        return -1;
    }
    if (target.length != expected.length) {
        snprintf(error, error_size, "line %d: target has %lu bytes, expected %lu", number, (unsigned long)target.length,
                 (unsigned long)expected.length);
        free(source.bytes);
        free(target.bytes);
        free(expected.bytes);
        return -1;
    }
    c->source = source.bytes;
    c->source_length = source.length - 1;
    c->target = target.bytes;
    c->expected = expected.bytes;
    c->buffer_length = target.length;
    return 0;
}

int qz_read_cases(const char* path, qz_case_list* list, char* error, size_t error_size) {
    FILE* file = fopen(path, "r");
    char* line;
    size_t capacity = 0;
    int number = 0;
    list->cases = NULL;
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
            qz_case* cases;
            capacity = capacity ? 2 * capacity : 256;
            cases = (qz_case*)realloc(list->cases, capacity * sizeof *cases);
            if (cases == NULL) break;
            list->cases = cases;
        }
        if (parse_line(text, number, &list->cases[list->count], error, error_size) != 0) {
            free(line);
            fclose(file);
            qz_free_cases(list);
            return -1;
        }
        ++list->count;
    }
    free(line);
    fclose(file);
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
    for (k = 0; k < length && k < limit && used + 4 < text_size; ++k) {
        used += (size_t)snprintf(text + used, text_size - used, k ? " %02X" : "%02X", bytes[k]);
    }
    if (k < length && used + 5 < text_size) snprintf(text + used, text_size - used, " ...");
}
