#include "shell/HeapTuning.h"

#include <malloc.h>

namespace kestrova {

void TuneHeapForPages()
{
    // Workers share one heap apart from the main thread's, so a new worker
    // finds the memory its predecessor freed.
    mallopt(M_ARENA_MAX, 2);
    // A page's text and its records come from that heap rather than from
    // fresh mappings of their own...
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    // ...and freed memory is kept for the next page up to this much.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

} // namespace kestrova
