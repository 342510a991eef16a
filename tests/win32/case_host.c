/* Runs tables of export cases against QhToZarnDLL.dll the way a Windows host uses it: the module
 * is loaded with LoadLibraryA and the function bound with GetProcAddress by its decorated name.
 * The tables run on the main thread and again on a second thread, so that the module entry also
 * sees a thread attach and detach; at the end the module is unloaded.
 *
 * usage: qhzarn_case_host <dll> <case file>...
 *
 * Every failing case is printed with its line, name and bytes; the exit status is 1 if any case
 * fails or the module cannot be loaded, bound or unloaded as a host expects.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "case_file.h"
#include "export_name.h"

typedef void(__cdecl* convert_fn)(char* source, char* target, int targetSize, int mode);

static const char kDecoratedName[] = QHZARN_DECORATED_EXPORT;
static const char* const kNamesNotExported[] = {"CovQh315ZarnFunc", "_Z16CovQh315ZarnFuncPcS_ii"};
static const WORD kExportOrdinal = 1;

/* Bytes behind the case's target buffer that the export must leave alone. */
enum { kGuardLength = 16, kGuardByte = 0xA5 };
enum { kHexLimit = 256, kHexTextSize = 3 * kHexLimit + 8, kErrorSize = 512 };

typedef struct {
    const char* path;
    qz_case_list list;
} case_table;

typedef struct {
    convert_fn convert;
    const case_table* tables;
    int table_count;
    const char* thread_name;
} table_run;

static void print_bytes(const char* label, const unsigned char* bytes, size_t length) {
    char text[kHexTextSize];
    qz_format_hex(bytes, length, kHexLimit, text, sizeof text);
    printf("    %-9s %s\n", label, length ? text : "-");
}

static size_t first_difference(const unsigned char* a, const unsigned char* b, size_t length) {
    size_t k = 0;
    while (k < length && a[k] == b[k]) ++k;
    return k;
}

static int guard_intact(const unsigned char* guard) {
    int k;
    for (k = 0; k < kGuardLength; ++k) {
        if (guard[k] != kGuardByte) return 0;
    }
    return 1;
}

static void report_failure(const table_run* run, const char* path, const qz_case* c, const unsigned char* actual) {
    size_t difference = first_difference(c->expected, actual, c->buffer_length);
    printf("%s:%d: %s: FAILED on the %s (mode %d, targetSize %d)\n", path, c->line, c->name[0] ? c->name : "(unnamed)",
           run->thread_name, c->mode, c->target_size);
    print_bytes("source", c->source, c->source_length);
    print_bytes("target", c->target, c->buffer_length);
    print_bytes("expected", c->expected, c->buffer_length);
    print_bytes("actual", actual, c->buffer_length);
    if (difference < c->buffer_length) printf("    first difference at byte %lu\n", (unsigned long)difference);
    if (!guard_intact(actual + c->buffer_length)) {
        printf("    wrote past the end of the %lu-byte target\n", (unsigned long)c->buffer_length);
    }
}

/* Calls the export on a copy of the case's target followed by guard bytes; returns 1 on failure. */
static int run_case(const table_run* run, const char* path, const qz_case* c) {
    unsigned char* buffer = (unsigned char*)malloc(c->buffer_length + kGuardLength);
    int failed;
    if (buffer == NULL) {
        printf("%s:%d: out of memory\n", path, c->line);
        return 1;
    }
    memcpy(buffer, c->target, c->buffer_length);
    memset(buffer + c->buffer_length, kGuardByte, kGuardLength);
    run->convert((char*)c->source, (char*)buffer, c->target_size, c->mode);
    failed = memcmp(buffer, c->expected, c->buffer_length) != 0 || !guard_intact(buffer + c->buffer_length);
    if (failed) report_failure(run, path, c, buffer);
    free(buffer);
    return failed;
}

static size_t run_tables(const table_run* run) {
    size_t failures = 0, k;
    int t;
    for (t = 0; t < run->table_count; ++t) {
        const case_table* table = &run->tables[t];
        for (k = 0; k < table->list.count; ++k) failures += (size_t)run_case(run, table->path, &table->list.cases[k]);
    }
    return failures;
}

static DWORD WINAPI run_tables_on_thread(LPVOID parameter) { return (DWORD)run_tables((const table_run*)parameter); }

static size_t run_tables_on_second_thread(table_run run) {
    DWORD failures = 1;
    HANDLE thread;
    run.thread_name = "second thread";
    thread = CreateThread(NULL, 0, run_tables_on_thread, &run, 0, NULL);
    if (thread == NULL) {
        printf("cannot start a second thread (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &failures);
    CloseHandle(thread);
    return failures;
}

/* Binds the export by its decorated name and checks that ordinal 1 is the same function and that
 * neither the plain nor the GNU-mangled name is exported. Returns NULL after printing why not. */
static convert_fn bind_export(HMODULE module) {
    FARPROC by_name = GetProcAddress(module, kDecoratedName);
    size_t k;
    if (by_name == NULL) {
        printf("%s is not exported (error %lu)\n", kDecoratedName, (unsigned long)GetLastError());
        return NULL;
    }
    if (GetProcAddress(module, MAKEINTRESOURCEA(kExportOrdinal)) != by_name) {
        printf("ordinal %u is not %s\n", (unsigned)kExportOrdinal, kDecoratedName);
        return NULL;
    }
    for (k = 0; k < sizeof kNamesNotExported / sizeof kNamesNotExported[0]; ++k) {
        if (GetProcAddress(module, kNamesNotExported[k]) != NULL) {
            printf("%s is exported as well\n", kNamesNotExported[k]);
            return NULL;
        }
    }
    return (convert_fn)(void (*)(void))by_name;
}

static int read_tables(char** paths, int count, case_table* tables, size_t* case_count) {
    char error[kErrorSize];
    int t;
    for (t = 0; t < count; ++t) {
        tables[t].path = paths[t];
        if (qz_read_cases(paths[t], &tables[t].list, error, sizeof error) != 0) {
            printf("%s\n", error);
            return -1;
        }
        *case_count += tables[t].list.count;
    }
    return 0;
}

static size_t run_against_module(const char* dll, const case_table* tables, int table_count) {
    HMODULE module = LoadLibraryA(dll);
    table_run run;
    size_t failures;
    if (module == NULL) {
        printf("%s: cannot load (error %lu)\n", dll, (unsigned long)GetLastError());
        return 1;
    }
    run.convert = bind_export(module);
    run.tables = tables;
    run.table_count = table_count;
    run.thread_name = "main thread";
    failures = run.convert == NULL ? 1 : run_tables(&run) + run_tables_on_second_thread(run);
    if (!FreeLibrary(module)) {
        printf("%s: cannot unload (error %lu)\n", dll, (unsigned long)GetLastError());
        ++failures;
    }
    return failures;
}

int main(int argc, char** argv) {
    int table_count = argc - 2, t;
    case_table* tables;
    size_t case_count = 0, failures = 1;
    if (table_count < 1) {
        fprintf(stderr, "usage: %s <dll> <case file>...\n", argv[0]);
        return 2;
    }
    tables = (case_table*)calloc((size_t)table_count, sizeof *tables);
    if (tables != NULL && read_tables(argv + 2, table_count, tables, &case_count) == 0) {
        failures = run_against_module(argv[1], tables, table_count);
        printf("%lu cases, each run on two threads: %lu failures\n", (unsigned long)case_count,
               (unsigned long)failures);
    }
    for (t = 0; tables != NULL && t < table_count; ++t) qz_free_cases(&tables[t].list);
    free(tables);
    return failures == 0 ? 0 : 1;
}
