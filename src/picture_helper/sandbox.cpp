#include "picture_helper/sandbox.h"

#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kobaro::picture_helper {

namespace {

struct Refusal {
  int syscall;
  unsigned argument_count;
  scmp_arg_cmp argument;
};

}  // namespace

std::string install_sandbox() {
  // Everything else stays allowed: libvips, its loaders and glib use a wide and changing set
  // of calls, and what matters here is that a picture cannot reach out of the process.
  std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ALLOW),
                                                         seccomp_release);
  if (!filter) return "seccomp_init failed";
  const Refusal refusals[] = {
      {SCMP_SYS(socket), 1, SCMP_A0(SCMP_CMP_NE, AF_UNIX)},
      {SCMP_SYS(connect), 0, {}},
      {SCMP_SYS(bind), 0, {}},
      {SCMP_SYS(listen), 0, {}},
      {SCMP_SYS(accept), 0, {}},
      {SCMP_SYS(accept4), 0, {}},
      {SCMP_SYS(sendto), 1, SCMP_A4(SCMP_CMP_NE, 0)},
      {SCMP_SYS(sendmsg), 0, {}},
      {SCMP_SYS(sendmmsg), 0, {}},
      {SCMP_SYS(execve), 0, {}},
      {SCMP_SYS(execveat), 0, {}},
      {SCMP_SYS(ptrace), 0, {}},
      {SCMP_SYS(process_vm_readv), 0, {}},
      {SCMP_SYS(process_vm_writev), 0, {}},
      {SCMP_SYS(setrlimit), 0, {}},
      // Reading a limit (no new value) stays allowed: the C library asks for the stack's.
      {SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_NE, 0)},
      {SCMP_SYS(unshare), 0, {}},
      {SCMP_SYS(setns), 0, {}},
  };
  for (const Refusal& refusal : refusals) {
    const int failed =
        refusal.argument_count == 0
            ? seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), refusal.syscall, 0)
            : seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), refusal.syscall, 1,
                               refusal.argument);
    if (failed != 0) return std::string("seccomp_rule_add: ") + std::strerror(-failed);
  }
  if (const int failed = seccomp_load(filter.get()); failed != 0) {
    return std::string("seccomp_load: ") + std::strerror(-failed);
  }
  return {};
}

}  // namespace kobaro::picture_helper
