/*
 * Turns the asynchronous dispatcher into a blocking call: command and arguments go out as one JSON
 * text, and a promise brings the reply back.
 */
#include "support/page_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kobaro::testing {

std::string page_call(Dispatcher& dispatcher, const std::string& command,
                      const nlohmann::json& args) {
  std::promise<std::string> answer;
  dispatcher.dispatch(nlohmann::json({{"command", command}, {"args", args}}).dump(),
                      [&answer](std::string text) { answer.set_value(std::move(text)); });
  // A reply given before this line is not lost, as the promise's shared state keeps it.
  auto future = answer.get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << command << " did not answer";
    return "";
  }
  return future.get();
}

}  // namespace kobaro::testing
