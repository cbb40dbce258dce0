#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobaro {

// Where a file that ships with the program may lie, relative to the running program: beside it in
// the build tree, and in the package's private library folder once installed. Never taken from
// the environment.
std::vector<std::string> program_file_locations(const std::string& executable_path,
                                                std::string_view name);

// The running program's path, or nullopt with `error` saying why it cannot be read.
std::optional<std::string> running_executable(std::string& error);

}  // namespace kobaro
