// A status picture decoded, drawn or encoded in the page takes buffers of about 17 MB
// (2500x1686 pixels of 4 bytes). glibc serves such a buffer with its own mapping, but once one is
// freed it raises its mapping threshold above that size and keeps later ones in the heap, whose
// freed top it no longer trims below twice that: the web process then holds a picture's worth
// of memory it does not use after every batch of pictures. A fixed threshold keeps glibc from
// moving it, so every buffer of a megabyte or more goes back to the system when it is freed.
#include "web_extension/web_process_memory.h"

#include <malloc.h>

namespace kobaro {

namespace {
constexpr int kMappedBufferBytes = 1 << 20;
}

void return_large_buffers_to_system() { mallopt(M_MMAP_THRESHOLD, kMappedBufferBytes); }

}  // namespace kobaro
