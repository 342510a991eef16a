/* Checks the version resource of QhToZarnDLL.dll as Windows reads it: the fixed part and the
 * translation through VerQueryValueW, and the string table both through VerQueryValueW and by
 * walking the raw block, so that a key too many or a second table is caught as well.
 *
 * usage: qhzarn_version_check <dll>
 */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* The key of the string table is the language and the code page as eight hex digits: 0804 then
   04B0. It has to change together with kLanguage and kCodePage, which check_translation compares. */
static const WCHAR kStringTable[] = L"080404B0";
static const WORD kLanguage = 0x0804;
static const WORD kCodePage = 0x04B0;
/* Version 1.0.0.1: major and minor in the high word, build and revision in the low one. */
static const DWORD kVersionHigh = 0x00010000;
static const DWORD kVersionLow = 0x00000001;
static const DWORD kFlagsMask = 0x3F;

typedef struct {
    const WCHAR* key;
    const WCHAR* value;
} string_entry;

/* Serves both ways of checking: the list of queries for check_queried_strings and the exact set of
   keys for check_string_nodes. The order is free, since the raw walk looks up each key by name. */
static const string_entry kStrings[] = {
    {L"Comments", L""},
    {L"CompanyName", L""},
    {L"FileDescription", L"QhToZarnDLL"},
    {L"FileVersion", L"1, 0, 0, 1"},
    {L"InternalName", L"QhToZarnDLL"},
    {L"LegalCopyright", L""},
    {L"LegalTrademarks", L""},
    {L"OriginalFilename", L"QhToZarnDLL.dll"},
    {L"PrivateBuild", L""},
    {L"ProductName", L"QhToZarnDLL"},
    {L"ProductVersion", L"1, 0, 0, 1"},
    {L"SpecialBuild", L""},
};
/* Sizes of text are in characters and include the terminating zero. The longest path,
   \StringFileInfo\080404B0\OriginalFilename, takes 41 characters and the zero. */
enum { kStringCount = sizeof kStrings / sizeof kStrings[0], kPathSize = 128, kValueMax = 256 };

/* One node of the raw block: length, value length, type, key, then value and children, each
 * aligned to 4 bytes from the start of the block. */
typedef struct {
    /* The pointers of a node lead into the block and nothing is copied, so a node is usable only
       until main frees the block. */
    const WCHAR* key;
    const BYTE* value;
    /* In bytes for text as well, whatever unit the block itself counts in. */
    size_t value_bytes;
    const BYTE* children;
    const BYTE* end;
} version_node;

enum { kNodeHeaderBytes = 3 * sizeof(WORD), kTextType = 1 };

static int failures;

/* Prints one failure: what is wrong and, when given, the key or path it concerns. */
static void fail(const char* message, const WCHAR* subject) {
    if (subject != NULL) {
        printf("%s: %ls\n", message, subject);
    } else {
        printf("%s\n", message);
    }
    ++failures;
}

/* Rounds the offset from base up, not the address: offset 6 gives (6 + 3) / 4 * 4 = 8, and offset
   8 stays 8. */
static const BYTE* align_to_dword(const BYTE* base, const BYTE* p) {
    return base + ((size_t)(p - base) + 3u) / 4u * 4u;
}

static WORD read_word(const BYTE* p) { return (WORD)(p[0] | p[1] << 8); }

/* Reads the node at p, which must lie within [p, limit); returns 0 if it does not. */
static int read_node(const BYTE* base, const BYTE* p, const BYTE* limit, version_node* node) {
    WORD length, value_length;
    const WCHAR* key_end;
    /* The header must fit before its words are read. */
    if (limit - p < (ptrdiff_t)kNodeHeaderBytes) return 0;
    length = read_word(p);
    value_length = read_word(p + sizeof(WORD));
    /* The lower bound also keeps read_children moving: a node of length 0 would leave it at the
       same place forever. */
    if (length < kNodeHeaderBytes || length > limit - p) return 0;
    node->end = p + length;
    node->key = (const WCHAR*)(p + kNodeHeaderBytes);
    key_end = node->key;
    while ((const BYTE*)(key_end + 1) <= node->end && *key_end != 0) ++key_end;
    /* The key must end with a zero inside the node, which is what lets key_is and expected_string
       use wcscmp on it. */
    if ((const BYTE*)(key_end + 1) > node->end) return 0;
    node->value = align_to_dword(base, (const BYTE*)(key_end + 1));
    /* Text counts its value in characters, other types in bytes: "QhToZarnDLL" with its zero has
       length 12 and takes 24 bytes. */
    node->value_bytes = read_word(p + 2 * sizeof(WORD)) == kTextType ? value_length * sizeof(WCHAR) : value_length;
    node->children = align_to_dword(base, node->value + node->value_bytes);
    /* A length leaves out the padding behind the node, so a node without children may have
       children just past end. With end at offset 26 and a value ending there, children is 28,
       which equals the aligned end and is accepted; read_children then finds nothing to read. */
    return node->value <= node->end && node->children <= align_to_dword(base, node->end);
}

/* Reads the children of parent into children (at most capacity); returns their count or -1. */
static int read_children(const BYTE* base, const version_node* parent, version_node* children, int capacity) {
    const BYTE* p = parent->children;
    int count = 0;
    while (p < parent->end) {
        /* A full array with more data to come is a failure, not a shortened list, so a caller
           never takes the first few children for all of them. */
        if (count == capacity || !read_node(base, p, parent->end, &children[count])) return -1;
        p = align_to_dword(base, children[count++].end);
    }
    return count;
}

static int key_is(const version_node* node, const WCHAR* key) { return wcscmp(node->key, key) == 0; }

/* A string value of length characters, which may or may not include its terminating zero. */
static void copy_text(const WCHAR* value, size_t length, WCHAR* text) {
    size_t k;
    /* Stops at the first zero or at length, so both ways of counting give the same text. One place
       is kept for the zero, and with length 0 value is not read at all. */
    for (k = 0; k < length && k + 1 < kValueMax && value[k] != 0; ++k) text[k] = value[k];
    text[k] = 0;
}

/* Returns a pointer into kStrings itself, from which check_string_nodes derives the index by
   subtraction. */
static const string_entry* expected_string(const WCHAR* key) {
    int k;
    for (k = 0; k < kStringCount; ++k) {
        if (wcscmp(kStrings[k].key, key) == 0) return &kStrings[k];
    }
    return NULL;
}

static void check_string_nodes(const version_node* strings, int count) {
    int seen[kStringCount] = {0}, k;
    WCHAR text[kValueMax];
    for (k = 0; k < count; ++k) {
        const string_entry* expected = expected_string(strings[k].key);
        if (expected == NULL) {
            fail("string table: unexpected key", strings[k].key);
            continue;
        }
        /* The count is tested before it is raised, so the first occurrence passes and each later
           one is reported. The value of a repeated key is still compared below. */
        if (seen[expected - kStrings]++) fail("string table: twice", expected->key);
        copy_text((const WCHAR*)strings[k].value, strings[k].value_bytes / sizeof(WCHAR), text);
        if (wcscmp(text, expected->value) != 0) fail("string table: another value in the raw block for", expected->key);
    }
    for (k = 0; k < kStringCount; ++k) {
        if (!seen[k]) fail("string table: missing", kStrings[k].key);
    }
}

static void check_string_file_info(const BYTE* base, const version_node* info) {
    /* Room for more than is allowed, so that a surplus can be seen: a second table gives a count
       of 2, and up to 24 strings for the 12 expected let extra or repeated keys be reported by
       name. */
    version_node tables[2], strings[2 * kStringCount];
    int table_count = read_children(base, info, tables, 2), string_count;
    /* The count comes first, as tables[0] is filled in only when a table was read. */
    if (table_count != 1 || !key_is(&tables[0], kStringTable)) {
        fail("StringFileInfo must hold exactly one table", kStringTable);
        return;
    }
    string_count = read_children(base, &tables[0], strings, 2 * kStringCount);
    if (string_count < 0) {
        fail("cannot read the string table", kStringTable);
        return;
    }
    check_string_nodes(strings, string_count);
}

static void check_var_file_info(const BYTE* base, const version_node* info) {
    version_node vars[2];
    /* Looks at the number and the key only; check_translation compares the value. */
    if (read_children(base, info, vars, 2) != 1 || !key_is(&vars[0], L"Translation")) {
        fail("VarFileInfo must hold exactly one entry", L"Translation");
    }
}

/* The raw block: VS_VERSION_INFO holding exactly one StringFileInfo and one VarFileInfo. */
static void check_block_layout(const BYTE* block, DWORD size) {
    version_node root, parts[3];
    int count, k, string_parts = 0, var_parts = 0;
    if (!read_node(block, block, block + size, &root) || !key_is(&root, L"VS_VERSION_INFO")) {
        fail("the block does not start with", L"VS_VERSION_INFO");
        return;
    }
    count = read_children(block, &root, parts, 3);
    /* When the children cannot be read, count is -1: the loop is skipped and the test after it
       reports the failure. */
    for (k = 0; k < count; ++k) {
        if (key_is(&parts[k], L"StringFileInfo")) {
            ++string_parts;
            check_string_file_info(block, &parts[k]);
        } else if (key_is(&parts[k], L"VarFileInfo")) {
            ++var_parts;
            check_var_file_info(block, &parts[k]);
        }
    }
    /* All three tests are needed: count alone would accept two StringFileInfo parts, and the two
       counters alone would accept a third part with an unknown key. */
    if (count != 2 || string_parts != 1 || var_parts != 1) {
        fail("VS_VERSION_INFO must hold exactly one StringFileInfo and one VarFileInfo", NULL);
    }
}

static void check_fixed_part(const void* block) {
    VS_FIXEDFILEINFO* fixed;
    UINT length = 0;
    /* The fields may be read only once the length is known to match the structure. The pointer
       leads into block, which keeps ownership. */
    if (!VerQueryValueW(block, L"\\", (void**)&fixed, &length) || length != sizeof *fixed) {
        fail("no fixed part", NULL);
        return;
    }
    {
        const struct {
            const char* name;
            DWORD actual, expected;
        } fields[] = {
            {"signature", fixed->dwSignature, VS_FFI_SIGNATURE},
            {"file version (high)", fixed->dwFileVersionMS, kVersionHigh},
            {"file version (low)", fixed->dwFileVersionLS, kVersionLow},
            {"product version (high)", fixed->dwProductVersionMS, kVersionHigh},
            {"product version (low)", fixed->dwProductVersionLS, kVersionLow},
            {"flags mask", fixed->dwFileFlagsMask, kFlagsMask},
            {"flags", fixed->dwFileFlags, 0},
            {"OS", fixed->dwFileOS, VOS__WINDOWS32},
            {"type", fixed->dwFileType, VFT_DLL},
            {"subtype", fixed->dwFileSubtype, VFT2_UNKNOWN},
        };
        size_t k;
        for (k = 0; k < sizeof fields / sizeof fields[0]; ++k) {
            if (fields[k].actual != fields[k].expected) {
                printf("fixed part: %s is 0x%08lX, expected 0x%08lX\n", fields[k].name, (unsigned long)fields[k].actual,
                       (unsigned long)fields[k].expected);
                ++failures;
            }
        }
    }
}

static void check_translation(const void* block) {
    WORD* translation;
    UINT length = 0;
    /* The order matters: the words are read only after the query succeeded and gave exactly 4
       bytes, one pair. A second pair would make it 8 and fail. */
    if (!VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void**)&translation, &length) ||
        length != 2 * sizeof(WORD) || translation[0] != kLanguage || translation[1] != kCodePage) {
        fail("the translation is not the single pair 0804/04B0", NULL);
    }
}

/* Each string as a host asks for it. */
static void check_queried_strings(const void* block) {
    WCHAR path[kPathSize];
    WCHAR text[kValueMax];
    int k;
    for (k = 0; k < kStringCount; ++k) {
        WCHAR* value = NULL;
        UINT length = 0;
        swprintf(path, kPathSize, L"\\StringFileInfo\\%ls\\%ls", kStringTable, kStrings[k].key);
        if (!VerQueryValueW(block, path, (void**)&value, &length)) {
            fail("VerQueryValueW finds nothing at", path);
            continue;
        }
        /* Here length comes from the query, not from the raw node; copy_text copes with it whether
           or not it counts the zero. */
        copy_text(value, length, text);
        if (wcscmp(text, kStrings[k].value) != 0) fail("VerQueryValueW gives another value at", path);
    }
}

int main(int argc, char** argv) {
    WCHAR dll[MAX_PATH];
    DWORD size;
    void* block;
    if (argc != 2) {
        fprintf(stderr, "usage: %s <dll>\n", argv[0]);
        return 2;
    }
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, dll, MAX_PATH);
    size = GetFileVersionInfoSizeW(dll, NULL);
    /* One null test below covers both a size of 0, meaning no version data was found, and a failed
       allocation. */
    block = size ? malloc(size) : NULL;
    if (block == NULL || !GetFileVersionInfoW(dll, 0, size, block)) {
        printf("%s: no version resource (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    /* The checks run one after another whatever the earlier ones found, adding to the shared
       failures, so one run reports all it can. */
    check_fixed_part(block);
    check_translation(block);
    check_queried_strings(block);
    check_block_layout((const BYTE*)block, size);
    free(block);
    printf("version resource: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
