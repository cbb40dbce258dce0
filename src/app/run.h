#pragma once

namespace kobaro {

// Starts the application and does not return: the process ends when the window closes (status
// 0) or when start-up fails (status 101, with a message on the standard error stream).
[[noreturn]] void run();

}  // namespace kobaro
