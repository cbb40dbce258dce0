#pragma once

#include <string_view>

#include "bridge/arguments.h"
#include "bridge/outcome.h"
#include "commands/platform.h"
#include "http/http_environment.h"

namespace kobaro {

// Everything a command may reach besides its arguments.
struct CommandContext {
  HttpEnvironment http;
  Platform* platform = nullptr;
};

enum class Execution {
  kMainThread,  // file commands: run inside the dispatch, one at a time
  kWorker,      // network commands: run on the worker pool, may overlap
};

struct CommandEntry {
  std::string_view name;
  Execution execution;
  // Decodes its arguments in its own order (throwing ArgumentError) and runs the command.
  Outcome (*run)(Arguments& args, const CommandContext& context);
};

// Exact, case-sensitive lookup among the eight commands; nullptr when there is none.
const CommandEntry* find_command(std::string_view name);

}  // namespace kobaro
