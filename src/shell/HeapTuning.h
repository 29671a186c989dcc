#pragma once

namespace kestrova {

// Keeps the memory of one lookup for the next. Each lookup runs on a new
// worker thread and builds pages of up to several megabytes from tens of
// thousands of small records. With the C library's defaults each worker
// got memory the kernel had to hand out (and clear) afresh, page by page,
// which tripled the time to build the largest pages. Call before any
// thread starts.
void TuneHeapForPages();

} // namespace kestrova
