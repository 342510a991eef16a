// A scratch heap for tests, linked in place of scratch_heap.cpp: it records every request and
// either fails it or serves it from malloc.
#pragma once

#include <cstddef>

namespace probe_heap {

struct Record {
    bool fail = true;           // whether requests fail
    int allocations = 0;        // requests, failed ones included
    std::size_t last_size = 0;  // size of the latest request
    int releases = 0;
};

extern Record g_record;

}  // namespace probe_heap
