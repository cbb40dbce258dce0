#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_table.h"
#include "bridge/worker_pool.h"

namespace kobaro {

// Carries page calls to the command table and answers each exactly once.
class Dispatcher {
 public:
  // Receives the encoded answer (see encode_answer), always on the UI thread.
  using Reply = std::function<void(std::string answer)>;
  // Runs a function on the UI thread later.
  using PostToUi = std::function<void(std::function<void()>)>;

  Dispatcher(CommandContext context, WorkerPool& pool, PostToUi post_to_ui);

  // Main-thread commands run and reply before this returns; worker commands reply later
  // through post_to_ui.
  void dispatch(std::string_view message, Reply reply);

 private:
  CommandContext context_;
  WorkerPool& pool_;
  PostToUi post_to_ui_;
};

// Decodes and runs one command, turning every refusal or escaping exception into its text.
Outcome run_command(const CommandEntry& entry, Arguments& args, const CommandContext& context);

}  // namespace kobaro
