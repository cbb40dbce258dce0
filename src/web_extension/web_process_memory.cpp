// A status picture drawn, encoded or decoded in the page takes buffers of about 17 MB (2500x1686
// pixels of 4 bytes). Once glibc has freed one such buffer it raises its mapping threshold above
// that size and serves the next ones from its heap, whose freed top it keeps up to twice that:
// fast while pictures are being made, but the web process then holds a picture's worth of
// memory it no longer uses. Fixing the threshold would give every buffer back at once and cost
// each one its page faults again (making six pictures took half as long again); instead the
// page says when its picture work is over, and the freed memory goes back then.
#include "web_extension/web_process_memory.h"

#include <malloc.h>

namespace kobaro {

namespace {

void give_back_freed_memory(gpointer) { malloc_trim(0); }

}  // namespace

void install_give_back_function(JSCContext* context) {
  JSCValue* function = jsc_value_new_function(context, kGiveBackMemoryFunction,
                                              G_CALLBACK(give_back_freed_memory), nullptr, nullptr,
                                              G_TYPE_NONE, 0);
  jsc_context_set_value(context, kGiveBackMemoryFunction, function);
  g_object_unref(function);
}

}  // namespace kobaro
