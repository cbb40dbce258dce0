/*
 * Holds two switches over the same commands: one performs a command against a given environment
 * with fixed arguments, the other describes the request that command should produce. Nothing here
 * compares the two, so they agree only because both spell out the same identifier, dates and user
 * id; change a literal in one and the other must follow. Two further helpers supply a menu object
 * and a picture head of matching size for tests that make their own calls.
 */
#include "support/rich_menu_calls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/line_api.h"

namespace kobaro::testing {

std::string ExpectedCall::url() const {
  std::string named = path;
  if (const size_t at = named.find(kTestUserId); at != std::string::npos) {
    named.replace(at, std::string_view(kTestUserId).size(), "{userId}");
  }
  return "https://" + host + named;
}

ExpectedCall expected_call(RichMenuCommand command) {
  // Without a default label, a compiler can warn when a new enumerator lacks a case here.
  switch (command) {
    case RichMenuCommand::kCreate:
      return {"create", "POST", "api.line.me", "/v2/bot/richmenu"};
    // Of these commands, only the upload goes to the api-data host.
    case RichMenuCommand::kUpload:
      return {"upload", "POST", "api-data.line.me", "/v2/bot/richmenu/richmenu-test/content"};
    case RichMenuCommand::kList:
      return {"list", "GET", "api.line.me", "/v2/bot/richmenu/list"};
    case RichMenuCommand::kDelete:
      return {"delete", "DELETE", "api.line.me", "/v2/bot/richmenu/richmenu-test"};
    case RichMenuCommand::kBotInfo:
      return {"bot_info", "GET", "api.line.me", "/v2/bot/info"};
    case RichMenuCommand::kValidate:
      return {"validate", "POST", "api.line.me", "/v2/bot/richmenu/validate"};
    case RichMenuCommand::kStatsSummary:
      // The query counts as part of the path, and its dates repeat those that run() passes.
      return {"stats_summary", "GET", "api.line.me",
              "/v2/bot/insight/richmenu/richmenu-test/summary?from=20260801&to=20260831"};
    case RichMenuCommand::kStatsDaily:
      return {"stats_daily", "GET", "api.line.me",
              "/v2/bot/insight/richmenu/richmenu-test/daily?from=20260801&to=20260831"};
    // The std::string is needed because two C strings cannot be joined with +.
    case RichMenuCommand::kLinkToUser:
      return {"link_to_user", "POST", "api.line.me",
              std::string("/v2/bot/user/") + kTestUserId + "/richmenu/richmenu-test"};
    case RichMenuCommand::kUserMenu:
      return {"user_menu", "GET", "api.line.me", std::string("/v2/bot/user/") + kTestUserId + "/richmenu"};
    case RichMenuCommand::kUnlinkUser:
      return {"unlink_user", "DELETE", "api.line.me",
              std::string("/v2/bot/user/") + kTestUserId + "/richmenu"};
  }
  return {};
}

nlohmann::json one_area_menu(const std::string& name) {
  // The extra braces around the area make "areas" an array with one object in it.
  return {{"size", {{"width", 2500}, {"height", 1686}}},
          {"selected", false},
          {"name", name},
          {"chatBarText", "Menu"},
          {"areas",
           {{{"bounds", {{"x", 0}, {"y", 0}, {"width", 2500}, {"height", 1686}}},
             {"action", {{"type", "message"}, {"text", "hello"}}}}}}};
}

const std::vector<std::uint8_t>& menu_sized_png_head() {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<std::uint8_t> kHead{
      0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0,    13,   'I', 'H', 'D', 'R', 0,
      0,    0x09, 0xc4, 0, 0,    0x06, 0x96, 8,    6, 0, 0,    0,    0,    0,   0,   0};
  return kHead;
}

Outcome run(RichMenuCommand command, const HttpEnvironment& env, const std::string& token) {
  // Parsed on the first call and shared by create and validate; the Japanese texts put multi-byte
  // UTF-8 into the request body.
  static const nlohmann::json kMenu = nlohmann::json::parse(R"({
    "size": {"width": 2500, "height": 1686}, "selected": false, "name": "kobaro-test-1",
    "chatBarText": "メニュー",
    "areas": [{"bounds": {"x": 0, "y": 0, "width": 2500, "height": 1686},
               "action": {"type": "uri", "label": "予約", "uri": "https://example.com/"}}]})");
  // Just the PNG signature, with no dimensions, unlike menu_sized_png_head().
  static const std::vector<std::uint8_t> kPicture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  switch (command) {
    case RichMenuCommand::kCreate:
      return create_rich_menu(env, token, kMenu);
    case RichMenuCommand::kUpload:
      return upload_rich_menu_image(env, token, "richmenu-test", kPicture, "image/png");
    case RichMenuCommand::kList:
      return list_rich_menus(env, token);
    case RichMenuCommand::kDelete:
      return delete_rich_menu(env, token, "richmenu-test");
    case RichMenuCommand::kBotInfo:
      return get_bot_info(env, token);
    case RichMenuCommand::kValidate:
      return validate_rich_menu(env, token, kMenu);
    case RichMenuCommand::kStatsSummary:
      return get_rich_menu_stats_summary(env, token, "richmenu-test", "20260801", "20260831");
    case RichMenuCommand::kStatsDaily:
      return get_rich_menu_stats_daily(env, token, "richmenu-test", "20260801", "20260831");
    case RichMenuCommand::kLinkToUser:
      return link_rich_menu_to_user(env, token, kTestUserId, "richmenu-test");
    case RichMenuCommand::kUserMenu:
      return get_user_rich_menu(env, token, kTestUserId);
    case RichMenuCommand::kUnlinkUser:
      return unlink_rich_menu_from_user(env, token, kTestUserId);
  }
  // Reached only by a value outside the enumerators; no request is made then.
  return Outcome::failure("unknown command");
}

}  // namespace kobaro::testing
