#pragma once
// The heap bytes that threads other than the test's own hold: what a run keeps, counted by the
// global allocation functions of the test program, which this unit replaces. Counting bytes, not
// resident memory, gives the same figure on a busy machine as on an idle one. Linux only: a
// Windows program's runtime library keeps allocation functions of its own.

#include <cstdint>

#ifdef __linux__
#define TOLVANE_COUNTS_HEAP 1
#endif

namespace tolvane::testing {

// From now on, what the calling thread allocates is not counted: the test's thread, whose view
// writes down every notification.
void LeaveOutThisThread();

// The bytes allocated with `new` by the other threads and not yet freed, by whatever thread.
std::int64_t HeapHeld();

}  // namespace tolvane::testing
