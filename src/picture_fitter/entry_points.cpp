// The entry points of the picture fitter. libvips is started once, on the first call, with its
// operation cache off (every picture is new) and as many threads as there are processors to run
// them, up to the number that still pays.
#include <gmodule.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "picture_fitter/encoding_search.h"
#include "picture_fitter/fitted_picture.h"
#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/processors.h"

namespace {

// More libvips threads than this stopped paying (see the README's P6 notes): the bands of a
// decoding and the encoders' strips bring threads of their own, a photograph's fit took 86 ms
// with six against 88 with four and 96 with eight, and every libvips thread holds buffers of the
// picture's rows, so that at eight the widest pictures within the pixel limit no longer fit in
// the helper's memory limit.
constexpr unsigned kMostThreads = 4;

std::once_flag g_started;
bool g_started_ok = false;

// libvips warns on stderr about damaged input ("not enough data", tiles it could not read);
// the refusal the page shows says it already.
void drop_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libvips opens every module of its own at its start, which took 15–17 ms of the helper's first
// call, most of it for modules that hold only loaders blocked below (PDF, slides, JPEG XL). So
// libvips is pointed at a home without modules, and the two the answers depend on are opened by
// name, in libvips' own order: HEIF, whose loader is trusted, and ImageMagick's, whose blocked
// loader still claims BMP, PSD and the like, so that those are told to be damaged as before
// rather than not pictures. A libvips built with them inside has no such files and needs none.
void start_vips_with_modules_used() {
  g_setenv("VIPSHOME", "/nonexistent", TRUE);
  g_started_ok = VIPS_INIT("kobaro-picture-helper") == 0;
  g_unsetenv("VIPSHOME");
  if (!g_started_ok) return;
  for (const char* name : {"heif", "magick"}) {
    gchar* path = g_strdup_printf("%s/vips-modules-%d.%d/vips-%s.so", KOBARO_VIPS_LIBDIR,
                                  VIPS_MAJOR_VERSION, VIPS_MINOR_VERSION, name);
    if (GModule* module = g_module_open(path, G_MODULE_BIND_LAZY)) g_module_make_resident(module);
    g_free(path);
  }
}

void start_vips() {
  start_vips_with_modules_used();
  if (!g_started_ok) return;
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_concurrency_set(int(std::min(kMostThreads, kobaro::fitter::usable_processors())));
  // Loaders that parse documents or programs (SVG, PDF, Matlab, ...) are not pictures a shop
  // would choose, and are the ones libvips itself marks as unsafe for untrusted input.
  vips_block_untrusted_set(TRUE);
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, drop_warning, nullptr);
}

// Whether what stopped the work was an allocation that failed (libvips' own buffers, or the
// JPEG library's), rather than the file: a process at its memory limit must say so, not
// blame the picture.
bool ran_out_of_memory() {
  const char* errors = vips_error_buffer();
  return std::strstr(errors, "out of memory") != nullptr ||
         std::strstr(errors, "Insufficient memory") != nullptr;
}

}  // namespace

extern "C" void kobaro_fit_picture(
    const KobaroFitRequest* request, KobaroFitResult* result) {
  *result = KobaroFitResult{};
  std::call_once(g_started, start_vips);
  if (!g_started_ok) {
    result->status = KOBARO_FIT_UNREADABLE;
    return;
  }
  // The fast lossless attempt starts on the fitted rows as they are computed.
  kobaro::fitter::LosslessBeside lossless(request->byte_limit);
  kobaro::fitter::Image fitted;
  result->status = kobaro::fitter::fit_picture_geometry(
      *request, *result, fitted, [&lossless](VipsImage* arriving) { lossless.start(arriving); });
  if (result->status != KOBARO_FIT_OK) {
    // Its reading fails with the geometry; it ends before the geometry's errors are read.
    lossless.take();
    if (ran_out_of_memory()) result->status = KOBARO_FIT_OUT_OF_MEMORY;
  } else {
    result->status = kobaro::fitter::encode_within_limit(fitted, *request, *result, &lossless);
  }
  vips_error_clear();
  vips_thread_shutdown();
}

extern "C" void kobaro_fit_release(KobaroFitResult* result) {
  g_free(result->bytes);
  result->bytes = nullptr;
  result->length = 0;
}
