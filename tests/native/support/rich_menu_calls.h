#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "http/http_environment.h"

namespace kobaro::testing {

// The Messaging API commands that carry a token, run with fixed arguments, so that one table of
// cases can cover them all.
enum class RichMenuCommand {
  kCreate,
  kUpload,
  kList,
  kDelete,
  kBotInfo,
  kValidate,
  kStatsSummary,
  kStatsDaily,
  kLinkToUser,
  kUserMenu,
  kUnlinkUser
};

inline constexpr std::array<RichMenuCommand, 11> kRichMenuCommands{
    RichMenuCommand::kCreate,       RichMenuCommand::kUpload,     RichMenuCommand::kList,
    RichMenuCommand::kDelete,       RichMenuCommand::kBotInfo,    RichMenuCommand::kValidate,
    RichMenuCommand::kStatsSummary, RichMenuCommand::kStatsDaily, RichMenuCommand::kLinkToUser,
    RichMenuCommand::kUserMenu,     RichMenuCommand::kUnlinkUser};


// The user the user commands name.
inline constexpr const char* kTestUserId = "U0123456789abcdef0123456789abcdef";

// What the command sends: method, host and path (identifier "richmenu-test").
struct ExpectedCall {
  std::string name;
  std::string method;
  std::string host;
  std::string path;
  // The URL as a failure's text names it: the user's id written "{userId}".
  std::string url() const;
};

ExpectedCall expected_call(RichMenuCommand command);

// Runs the command against `env`: create and validate send a small valid menu object, upload a tiny PNG as
// "image/png", upload, delete and the statistics name the identifier "richmenu-test", the
// statistics ask for the period from 20260801 to 20260831, the user commands name kTestUserId
// (and the link "richmenu-test").
Outcome run(RichMenuCommand command, const HttpEnvironment& env,
            const std::string& token = "test-token");

// A valid menu of the full size named `name`, one area over all of it that sends "hello".
nlohmann::json one_area_menu(const std::string& name);

// A PNG head of 2500 x 1686 pixels: all of a picture that the mock reads.
const std::vector<std::uint8_t>& menu_sized_png_head();

}  // namespace kobaro::testing
