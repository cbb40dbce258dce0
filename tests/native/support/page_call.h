#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"

namespace kobaro::testing {

// One call of the page through the bridge; answers the encoded answer, or "" (with a test
// failure) when none came within a minute.
std::string page_call(Dispatcher& dispatcher, const std::string& command,
                      const nlohmann::json& args);

}  // namespace kobaro::testing
