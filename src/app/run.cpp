#include "app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "commands/picture_helper.h"
#include "shell/shell.h"

namespace kobaro {
namespace {

constexpr int kStartupFailure = 101;
constexpr size_t kStartupStack = 8 * 1024 * 1024;

struct Assembly {
  std::optional<AppContext> context;
  std::string error;
};

void* assemble(void* data) {
  auto* assembly = static_cast<Assembly*>(data);
  try {
    assembly->context = assemble_app_context();
  } catch (const std::exception& e) {
    assembly->error = e.what();
  } catch (...) {
    assembly->error = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

// The context is assembled on a thread of its own with a generous stack, and the main thread
// waits for it.
AppContext assemble_on_startup_thread() {
  Assembly assembly;
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kStartupStack) != 0 ||
      pthread_create(&thread, &attributes, &assemble, &assembly) != 0) {
    fail("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (!assembly.context) {
    fail("error: the generated application context failed during creation: " + assembly.error);
  }
  return std::move(*assembly.context);
}

}  // namespace

void run() {
  const AppContext context = assemble_on_startup_thread();
  ShellConfig config;
  config.application_name = context.identity.product_name;
  config.application_version = context.identity.version;
  config.window = context.window;
  config.page_files = context.page_files;
  config.http.connect_to = context.seams.connect_to;
  config.http.extra_ca_file = context.seams.extra_ca_file;
  config.save_dialog_answer = context.seams.save_dialog_answer;
  config.automation = context.seams.automation;
  use_picture_helper_seams(context.seams.picture_memory_limit, context.seams.picture_crash_marker);
  if (auto error = run_shell(config)) fail("error while running application: " + *error);
  std::fflush(nullptr);
  // Network commands may still wait on LINE in worker threads; nothing of theirs needs to
  // finish once the window is gone, so the process ends without joining them.
  std::_Exit(0);
}

}  // namespace kobaro
