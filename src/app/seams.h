#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobaro {

// What a test may change about the application. The shipped binary leaves all of it at these
// defaults; only the testable binary reads the values from its environment.
struct Seams {
  // libcurl connect-to entries that lead the real host names to a loopback mock.
  std::vector<std::string> connect_to;
  // One PEM file of extra trusted certification authorities.
  std::optional<std::string> extra_ca_file;
  // When set, the save dialog is not shown: a path is the user's choice, empty means cancel.
  std::optional<std::string> save_dialog_answer;
  // A lower memory limit for the picture helper, in bytes.
  std::optional<std::uint64_t> picture_memory_limit;
  // A picture whose bytes start with this text makes the picture helper crash.
  std::optional<std::string> picture_crash_marker;
  // Lets WebKitWebDriver drive the main web view.
  bool automation = false;
};

Seams load_seams();

}  // namespace kobaro
