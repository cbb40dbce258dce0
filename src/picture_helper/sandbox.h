#pragma once

#include <string>

namespace kobaro::picture_helper {

// Takes the network and new programs away from this process for the rest of its life: a
// seccomp filter refuses sockets of any family but AF_UNIX, connecting, binding and sending to
// an address, starting programs, tracing other processes and raising its own limits. Answers
// an empty text, or why the filter could not be installed (the kernel may lack seccomp).
std::string install_sandbox();

}  // namespace kobaro::picture_helper
