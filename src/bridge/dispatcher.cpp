/*
 * Takes a raw message from parsing to its encoded reply. dispatch refuses malformed messages,
 * ungranted facility calls and unknown names at once, then runs the command here or on the pool,
 * as its table entry says. Both routes go through run_command, so a command's exception becomes an
 * error answer.
 */
#include "bridge/dispatcher.h"

#include <memory>

#include "bridge/call_message.h"
#include "bridge/permissions.h"

namespace kobaro {

Outcome run_command(const CommandEntry& entry, Arguments& args, const CommandContext& context) {
  try {
    return entry.run(args, context);
  } catch (const ArgumentError& refusal) {
    return Outcome::failure(refusal.text);
  } catch (const std::exception& error) {
    return Outcome::failure(std::string("internal error: ") + error.what());
  } catch (...) {
    return Outcome::failure("internal error");
  }
}

Dispatcher::Dispatcher(CommandContext context, WorkerPool& pool, PostToUi post_to_ui)
    : context_(std::move(context)), pool_(pool), post_to_ui_(std::move(post_to_ui)) {}

void Dispatcher::dispatch(std::string_view message, Reply reply) {
  auto parsed = parse_call_message(message);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    reply(encode_answer(Outcome::failure(*error)));
    return;
  }
  CallMessage& call = std::get<CallMessage>(parsed);
  // Checked before the table, so "dialog:save" is answered as not allowed rather than not found.
  if (is_facility_call(call.command) && !is_granted(call.command)) {
    reply(encode_answer(Outcome::failure("Command " + call.command + " not allowed by ACL")));
    return;
  }
  const CommandEntry* entry = find_command(call.command);
  if (!entry) {
    reply(encode_answer(Outcome::failure("Command " + call.command + " not found")));
    return;
  }
  // Shared because std::function needs a copyable callable. The command name is moved away here,
  // so later code must not use call.command.
  auto args = std::make_shared<Arguments>(std::move(call.command), std::move(call.args),
                                          std::move(call.binary));
  if (entry->execution == Execution::kMainThread) {
    reply(encode_answer(run_command(*entry, *args, context_)));
    return;
  }
  // The job captures this, so the dispatcher must outlive the pool's queued jobs.
  pool_.post([this, entry, args, reply = std::move(reply)]() mutable {
    std::string answer = encode_answer(run_command(*entry, *args, context_));
    args.reset();  // the picture bytes are not needed on the way back
    post_to_ui_([reply = std::move(reply), answer = std::move(answer)]() mutable {
      reply(std::move(answer));
    });
  });
}

}  // namespace kobaro
