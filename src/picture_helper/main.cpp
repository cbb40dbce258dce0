// The picture helper: a process of the tool's own that decodes, fits and encodes pictures for
// the application, so that a decoder's crash or runaway allocation ends this process, never the
// window. The application starts it with its socket as descriptor 3, an empty environment and
// its limits (memory, CPU time) already set, and keeps it for later calls; it answers one
// request at a time until the application closes the socket.
#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "picture_fitter/fitter_abi.h"
#include "picture_helper/frames.h"
#include "picture_helper/sandbox.h"

namespace {

using namespace kobaro::picture_helper;

bool read_exact(void* data, std::size_t length) {
  auto* at = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = read(kChannel, at, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    length -= std::size_t(got);
  }
  return true;
}

bool write_exact(const void* data, std::size_t length) {
  const auto* at = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t wrote = write(kChannel, at, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    length -= std::size_t(wrote);
  }
  return true;
}

[[noreturn]] void out_of_memory() { _exit(kOutOfMemoryExit); }

// Each thread's stack counts against the memory limit (RLIMIT_DATA counts every private writable
// mapping), libvips keeps its idle workers for later calls, and the JPEG search brings workers of
// its own: threads get libvips' own minimum stack instead of the stack limit's 8 MiB, so that the
// largest pictures keep the room they had.
void use_small_thread_stacks() {
  constexpr std::size_t kThreadStack = 2u * 1024 * 1024;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, kThreadStack);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

// glibc gives threads that allocate at the same time arenas of their own, each keeping what it
// freed, and the encoders run side by side: with as many arenas as glibc allows, six fits left
// the helper 280 MiB of data where one encoder at a time had left 189, room the next picture's
// decoding needs. Six arenas left 209 MiB and were as fast; four were slower.
void share_few_arenas() {
  constexpr int kArenas = 6;
  mallopt(M_ARENA_MAX, kArenas);
}

// glib ends the process through its error log when an allocation fails; that is the memory
// limit speaking, so the application hears it as such.
void on_glib_error(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  if (message != nullptr && std::strstr(message, "failed to allocate") != nullptr) out_of_memory();
  std::abort();
}

// Serves requests until the application goes away; answers the exit code.
int serve() {
  for (;;) {
    RequestHead head;
    if (!read_exact(&head, sizeof head)) return 0;
    if (head.magic != kMagic || head.length > kLargestInput) return kProtocolExit;
    std::vector<std::uint8_t> picture(head.length);
    if (!read_exact(picture.data(), picture.size())) return 0;
    if (head.crash != 0) std::raise(SIGSEGV);

    KobaroFitRequest request = fit_request(head);
    request.bytes = picture.data();
    request.length = picture.size();
    KobaroFitResult result{};
    kobaro_fit_picture(&request, &result);
    if (result.status == KOBARO_FIT_OUT_OF_MEMORY) out_of_memory();
    const AnswerHead answer = answer_head(result);
    const bool sent = write_exact(&answer, sizeof answer) && write_exact(result.bytes, result.length);
    kobaro_fit_release(&result);
    if (!sent) return 0;
  }
}

}  // namespace

int main() {
  // Nothing is read before the filter is in place.
  if (const std::string refused = install_sandbox(); !refused.empty()) {
    std::fprintf(stderr, "kobaro-picture-helper: no seccomp filter: %s\n", refused.c_str());
  }
  use_small_thread_stacks();
  share_few_arenas();
  std::set_new_handler(out_of_memory);
  g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), on_glib_error, nullptr);
  return serve();
}
