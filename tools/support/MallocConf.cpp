// The allocator settings of the programs linked with jemalloc (the front end and the benchmarks;
// see ORVEL_JEMALLOC in CMakeLists.txt). jemalloc reads this symbol when it starts; MALLOC_CONF in
// the environment still overrides it.
//
// Reading and proving build hundreds of megabytes of small nodes in bursts. With glibc's malloc
// every 4 kB page of them costs a page fault of its own, and on the virtual machines we build and
// measure on, the first touch of a page costs about 10 µs: two thirds of the first read of a 20 MB
// theory went to it. Hence:
// - thp, metadata_thp: transparent huge pages, a fault per 2 MB. The first read of that theory
//   went from 1.6-1.8 s to about 1.0 s.
// - lg_extent_max_active_fit: a free extent up to 256 times the request (not 64) may be split to
//   serve it. Memory already touched is reused before fresh memory is taken: without it, building
//   and dropping a large proof tree over and over ran a third slower than on glibc's malloc.
// Measured over the benchmarks against glibc's malloc: a sixth less time overall, the solver's and
// the printers' 10-60% less; none slower by more than a tenth.
#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:always,metadata_thp:always,lg_extent_max_active_fit:8";
