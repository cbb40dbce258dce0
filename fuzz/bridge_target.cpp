// Fuzzes everything a page call meets on the native side: the message bytes (JSON head, NUL,
// byte parts), the command lookup and the permission check, argument decoding in each command's
// order, running the command and encoding its answer. The effects are recorders, so that
// no input reaches LINE, the disk or the picture fitter.
//
// Checked for every input, besides the sanitizers' own findings:
//   - the call is answered exactly once, on the dispatching thread, with {"ok": ...} or
//     {"error": "..."} in valid JSON; synchronously unless a network command runs;
//   - no exception escapes a command ("internal error");
//   - the refusal is the one an independent reading of the message predicts (a period's days
//     counted out by hand), and the command
//     ran, with exactly the arguments the message holds, if and only if nothing was refused.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/call_message.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "checks.h"
#include "commands/add_friend_qr.h"
#include "commands/platform.h"
#include "common/json_text.h"

namespace {

using nlohmann::json;
using namespace kobaro;

using fuzzing::check;
using fuzzing::fail;

// ---------------------------------------------------------------------------------------------
// Recorders in place of the network and the disk. Each notes its decoded arguments and answers
// something built from them, so that the answer encoder meets arbitrary texts as well.

struct EffectCall {
  std::string command;
  json args;           // texts as strings, the body as given, bytes as a list of numbers
  std::string answer;  // what the page must receive
};

std::mutex g_effects_mutex;
std::vector<EffectCall> g_effect_calls;

Outcome note(std::string command, json args, Outcome outcome) {
  std::lock_guard lock(g_effects_mutex);
  g_effect_calls.push_back({std::move(command), std::move(args), encode_answer(outcome)});
  return outcome;
}

std::vector<EffectCall> take_effect_calls() {
  std::lock_guard lock(g_effects_mutex);
  return std::exchange(g_effect_calls, {});
}

json byte_list(std::span<const std::uint8_t> bytes) {
  json list = json::array();
  for (const std::uint8_t byte : bytes) list.push_back(byte);
  return list;
}

// The add-friend code of a basic id the bridge let through: the link with its "@" written "%40"
// and a square SVG in which every dark module lies inside the quiet zone; or, for an id too long
// for any QR code, the drawing's one error text.
void check_drawing(const std::string& basic_id, const Outcome& drawn) {
  const std::string link = "https://line.me/R/ti/p/%40" + basic_id.substr(1);
  if (!drawn.ok()) {
    check(link.size() > 2331 && drawn.error() == "QR code could not be drawn: the link is too long",
          "a link of " + std::to_string(link.size()) + " bytes was not drawn: " + drawn.error());
    return;
  }
  check(drawn.value().size() == 2 && drawn.value().at("link") == link, "the link is not " + link);
  const std::string& svg = drawn.value().at("svg").get_ref<const std::string&>();
  const std::string opening = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  check(svg.starts_with(opening) && svg.ends_with("\"/></svg>"), "the SVG is not one: " + svg.substr(0, 80));
  const int side = std::atoi(svg.c_str() + opening.size());
  check(side >= 29 && side <= 185 && (side - 29) % 4 == 0, "no QR symbol is " + std::to_string(side) + " wide with its zone");
  const size_t path = svg.find(" d=\"");
  check(path != std::string::npos, "the SVG has no path");
  for (size_t at = svg.find('M', path); at != std::string::npos; at = svg.find('M', at + 1)) {
    int x = 0, y = 0, run = 0;
    check(std::sscanf(svg.c_str() + at, "M%d %dh%d", &x, &y, &run) == 3, "a path step is not a run");
    check(x >= 4 && y >= 4 && run >= 1 && x + run <= side - 4 && y < side - 4,
          "a dark run lies outside the symbol: " + svg.substr(at, 20));
  }
}

const CommandEffects kRecorders{
    [](const HttpEnvironment&, const std::string& token, const json& body) {
      return note("create_rich_menu", {{"token", token}, {"body", body}}, Outcome::success(token));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& id,
       std::span<const std::uint8_t> bytes, const std::string& type) {
      return note("upload_rich_menu_image",
                  {{"token", token},
                   {"richMenuId", id},
                   {"imageBytes", byte_list(bytes)},
                   {"contentType", type}},
                  Outcome::success());
    },
    [](const HttpEnvironment&, const std::string& token) {
      return note("list_rich_menus", {{"token", token}},
                  Outcome::success({{"richmenus", {{{"richMenuId", token}, {"name", token}}}}}));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& id) {
      return note("delete_rich_menu", {{"token", token}, {"richMenuId", id}},
                  Outcome::failure("LINE API error 404: " + id));
    },
    [](const HttpEnvironment&) {
      return note("check_line_connectivity", json::object(),
                  Outcome::success("api.line.me=401, api-data.line.me=404"));
    },
    [](const HttpEnvironment&, const std::string& token) {
      return note("get_bot_info", {{"token", token}},
                  Outcome::success({{"basicId", "@" + token}, {"displayName", token}}));
    },
    [](const HttpEnvironment&, const std::string& token, const json& body) {
      return note("validate_rich_menu", {{"token", token}, {"body", body}},
                  Outcome::failure("LINE API error 400: " + token));
    },
    [](Platform&, const std::string& filename, const std::string& contents) {
      return note("write_output_file", {{"filename", filename}, {"contents", contents}},
                  Outcome::success("/home/user/Documents/KobaroLineTool/" + filename));
    },
    [](Platform&, const std::string& filename, const std::string& contents) {
      return note("save_output_file_dialog", {{"filename", filename}, {"contents", contents}},
                  contents.empty() ? Outcome::success() : Outcome::success("/tmp/" + filename));
    },
    [](const std::string& path, const std::string& contents) {
      return note("write_text_file", {{"path", path}, {"contents", contents}},
                  Outcome::failure("No such file or directory (os error 2): " + path));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& id,
       std::optional<int> thumbnail_width, bool decoded) {
      return note("download_rich_menu_image",
                  {{"token", token},
                   {"richMenuId", id},
                   {"thumbnailWidth", thumbnail_width ? json(*thumbnail_width) : json(nullptr)},
                   {"decoded", decoded}},
                  Outcome::success_with_bytes({{"contentType", "image/png"}},
                                              {{"imageBytes", {id.begin(), id.end()}}}));
    },
    [](const HttpEnvironment&, const std::string& token) {
      return note("get_default_rich_menu", {{"token", token}},
                  token.empty() ? Outcome::success() : Outcome::success(token));
    },
    [](Platform&, const std::string& filename) {
      return note("read_output_file", {{"filename", filename}}, Outcome::success(filename));
    },
    [](Platform&) {
      return note("list_output_files", json::object(),
                  Outcome::success(json::array({"richmenu-ids-latest.json"})));
    },
    [](Platform&, const std::string& timestamp, const std::string& contents) {
      return note("write_registration_journal", {{"timestamp", timestamp}, {"contents", contents}},
                  Outcome::success("/home/user/Documents/KobaroLineTool/.journal"));
    },
    [](Platform&, const std::string& timestamp) {
      return note("remove_registration_journal", {{"timestamp", timestamp}}, Outcome::success());
    },
    [](Platform&) {
      return note("recover_registration_journals", json::object(),
                  Outcome::success(json::array({{{"fileName", "richmenu-ids-FAILED-1.json"}}})));
    },
    // Answers the picture back as bytes, so that byte answers meet arbitrary input too.
    [](std::span<const std::uint8_t> bytes, const std::string& fit, const std::string& background) {
      return note("fit_rich_menu_image",
                  {{"imageBytes", byte_list(bytes)}, {"fit", fit}, {"background", background}},
                  Outcome::success_with_bytes(
                      {{"contentType", fit}, {"byteLength", bytes.size()}},
                      {{"imageBytes", std::vector<std::uint8_t>(bytes.begin(), bytes.end())}}));
    },
    [](Platform&, const std::string& filename, std::span<const std::uint8_t> bytes) {
      return note("write_picture_file", {{"filename", filename}, {"imageBytes", byte_list(bytes)}},
                  Outcome::success("/home/user/Documents/KobaroLineTool/" + filename));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& id,
       const std::string& from, const std::string& to) {
      return note("get_rich_menu_stats_summary",
                  {{"token", token}, {"richMenuId", id}, {"from", from}, {"to", to}},
                  Outcome::success({{"richMenuId", id}, {"metricsFrom", from}, {"metricsTo", to}}));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& id,
       const std::string& from, const std::string& to) {
      return note("get_rich_menu_stats_daily",
                  {{"token", token}, {"richMenuId", id}, {"from", from}, {"to", to}},
                  Outcome::failure("LINE API error 400: " + token + from + to));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& user_id,
       const std::string& id) {
      return note("link_rich_menu_to_user", {{"token", token}, {"userId", user_id}, {"richMenuId", id}},
                  token.empty() ? Outcome::failure("LINE API error 400: " + id) : Outcome::success());
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& user_id) {
      return note("get_user_rich_menu", {{"token", token}, {"userId", user_id}},
                  token.empty() ? Outcome::success() : Outcome::success(token));
    },
    [](const HttpEnvironment&, const std::string& token, const std::string& user_id) {
      return note("unlink_rich_menu_from_user", {{"token", token}, {"userId", user_id}},
                  token.empty() ? Outcome::success() : Outcome::failure("LINE API error 401: " + token));
    },
    // The real drawing: it is pure, and so meets every basic id the bridge lets through.
    [](const std::string& basic_id) {
      Outcome drawn = draw_add_friend_qr(basic_id);
      check_drawing(basic_id, drawn);
      return note("draw_add_friend_qr", {{"basicId", basic_id}}, std::move(drawn));
    },
};

// The file commands receive the desktop but the recorders never ask it anything.
class UnusedPlatform : public Platform {
 public:
  FolderLookup documents_folder() override { fail("the documents folder was looked up"); }
  SaveChoice choose_save_path(const std::string&) override { fail("a save dialog was opened"); }
};

// ---------------------------------------------------------------------------------------------
// The UI thread's queue: what the dispatcher posts waits here until the input's check drains it.

std::mutex g_ui_mutex;
std::condition_variable g_ui_posted;
std::deque<std::function<void()>> g_ui_queue;

void post_to_ui(std::function<void()> job) {
  {
    std::lock_guard lock(g_ui_mutex);
    g_ui_queue.push_back(std::move(job));
  }
  g_ui_posted.notify_one();
}

// Runs the next posted job; fails when none comes within a generous bound.
void run_next_posted() {
  std::function<void()> job;
  {
    std::unique_lock lock(g_ui_mutex);
    if (!g_ui_posted.wait_for(lock, std::chrono::seconds(30), [] { return !g_ui_queue.empty(); })) {
      fail("a network command was never answered");
    }
    job = std::move(g_ui_queue.front());
    g_ui_queue.pop_front();
  }
  job();
}

bool ui_queue_empty() {
  std::lock_guard lock(g_ui_mutex);
  return g_ui_queue.empty();
}

// ---------------------------------------------------------------------------------------------
// An independent reading of the message and the command table, to predict the answer.

// kSide: an optional whole number from 1 to 1024 (a thumbnail's side); absent, the effect gets
// null. kFlag: an optional boolean; absent, the effect gets false. kDay: a text of eight ASCII
// digits yyyyMMdd naming a day of the Gregorian calendar; kLaterDay: the same, not before the
// day of the key just before it. kUserId: a text of exactly "U" and 32 of 0-9a-f. kBasicId: "@"
// and at least one ASCII letter, digit, ".", "_" or "-".
enum class Kind { kText, kJson, kBytes, kSide, kFlag, kDay, kLaterDay, kUserId, kBasicId };

struct Key {
  const char* name;
  Kind kind;
  const char* fallback = nullptr;  // what an absent text stands for, when it may be left out
};

struct Row {
  const char* name;
  bool on_worker;
  std::vector<Key> keys;
};

const std::vector<Row> kTable{
    {"create_rich_menu", true, {{"token", Kind::kText}, {"body", Kind::kJson}}},
    {"upload_rich_menu_image",
     true,
     {{"token", Kind::kText},
      {"richMenuId", Kind::kText},
      {"imageBytes", Kind::kBytes},
      {"contentType", Kind::kText}}},
    {"list_rich_menus", true, {{"token", Kind::kText}}},
    {"delete_rich_menu", true, {{"token", Kind::kText}, {"richMenuId", Kind::kText}}},
    {"check_line_connectivity", true, {}},
    {"get_bot_info", true, {{"token", Kind::kText}}},
    {"validate_rich_menu", true, {{"token", Kind::kText}, {"body", Kind::kJson}}},
    {"write_output_file", false, {{"filename", Kind::kText}, {"contents", Kind::kText}}},
    {"save_output_file_dialog", false, {{"filename", Kind::kText}, {"contents", Kind::kText}}},
    {"write_text_file", false, {{"path", Kind::kText}, {"contents", Kind::kText}}},
    {"download_rich_menu_image",
     true,
     {{"token", Kind::kText},
      {"richMenuId", Kind::kText},
      {"thumbnailWidth", Kind::kSide},
      {"decoded", Kind::kFlag}}},
    {"get_default_rich_menu", true, {{"token", Kind::kText}}},
    {"read_output_file", false, {{"filename", Kind::kText}}},
    {"list_output_files", false, {}},
    {"write_registration_journal", false, {{"timestamp", Kind::kText}, {"contents", Kind::kText}}},
    {"remove_registration_journal", false, {{"timestamp", Kind::kText}}},
    {"recover_registration_journals", false, {}},
    {"fit_rich_menu_image",
     true,
     {{"imageBytes", Kind::kBytes}, {"fit", Kind::kText}, {"background", Kind::kText, "#ffffff"}}},
    {"write_picture_file", false, {{"filename", Kind::kText}, {"imageBytes", Kind::kBytes}}},
    {"get_rich_menu_stats_summary",
     true,
     {{"token", Kind::kText},
      {"richMenuId", Kind::kText},
      {"from", Kind::kDay},
      {"to", Kind::kLaterDay}}},
    {"get_rich_menu_stats_daily",
     true,
     {{"token", Kind::kText},
      {"richMenuId", Kind::kText},
      {"from", Kind::kDay},
      {"to", Kind::kLaterDay}}},
    {"link_rich_menu_to_user",
     true,
     {{"token", Kind::kText}, {"userId", Kind::kUserId}, {"richMenuId", Kind::kText}}},
    {"get_user_rich_menu", true, {{"token", Kind::kText}, {"userId", Kind::kUserId}}},
    {"unlink_rich_menu_from_user", true, {{"token", Kind::kText}, {"userId", Kind::kUserId}}},
    {"draw_add_friend_qr", true, {{"basicId", Kind::kBasicId}}},
};

const Row* row_of(const std::string& name) {
  for (const Row& row : kTable) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Whether `text` is yyyyMMdd of a day that exists, counted out by hand.
bool is_day(const std::string& text) {
  if (text.size() != 8) return false;
  int digits[8];
  for (size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  const int day = digits[6] * 10 + digits[7];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= lengths[month - 1];
}

// Whether `text` is a LINE user's id, counted out by hand.
bool is_user_id(const std::string& text) {
  if (text.size() != 33 || text[0] != 'U') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (std::string_view("0123456789abcdef").find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Whether `text` is a LINE account's basic id, counted out by hand.
bool is_basic_id(const std::string& text) {
  if (text.size() < 2 || text[0] != '@') return false;
  const std::string_view allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  for (size_t i = 1; i < text.size(); ++i) {
    if (allowed.find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Whether the value nests deeper than `limit` lists and objects; stops looking at that depth.
bool nests_deeper_than(const json& value, int limit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  for (const json& item : value) {
    if (nests_deeper_than(item, limit - 1)) return true;
  }
  return false;
}

struct Reading {
  json head;
  std::vector<std::string_view> parts;
  // The head is a JSON object with a command name, its parts cover the bytes after the NUL
  // exactly, and every binary key names one of them.
  bool envelope_ok = false;
};

// The message as plain nlohmann and the format's description read it.
std::optional<Reading> read_message(std::string_view message) {
  const size_t split = message.find('\0');
  Reading reading;
  reading.head = json::parse(message.substr(0, split), nullptr, false);
  if (reading.head.is_discarded() || nests_deeper_than(reading.head, kMaxJsonDepth)) {
    return std::nullopt;
  }
  const json& head = reading.head;
  if (!head.is_object() || !head.contains("command") || !head["command"].is_string()) {
    return reading;
  }
  std::string_view tail = split == std::string_view::npos ? "" : message.substr(split + 1);
  if (head.contains("parts")) {
    if (!head["parts"].is_array()) return reading;
    for (const json& length : head["parts"]) {
      if (!length.is_number_unsigned() || length.get<std::uint64_t>() > tail.size()) {
        return reading;
      }
      reading.parts.push_back(tail.substr(0, length.get<size_t>()));
      tail.remove_prefix(length.get<size_t>());
    }
  }
  if (!tail.empty()) return reading;
  if (head.contains("binary")) {
    if (!head["binary"].is_object()) return reading;
    for (const json& index : head["binary"]) {
      if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= reading.parts.size()) {
        return reading;
      }
    }
  }
  reading.envelope_ok = true;
  return reading;
}

// The bytes a raw part or a list of numbers stands for; nullopt when the value is no byte list.
std::optional<json> expected_bytes(const json& value) {
  if (!value.is_array()) return std::nullopt;
  for (const json& element : value) {
    const bool in_range = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                          (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                           element.get<std::int64_t>() <= 255);
    if (!in_range) return std::nullopt;
  }
  return value;
}

// Checks an answer of a call whose envelope was readable and named a command of the table:
// either the first bad key in the row's order is refused, or the effect ran with the values of
// the message.
void check_command_answer(const Row& row, const Reading& reading, const std::string& reply,
                          const json& answer, const std::vector<EffectCall>& effects) {
  const json& head = reading.head;
  const json args = head.contains("args") ? head["args"] : json();
  const json binary = head.contains("binary") ? head["binary"] : json::object();
  json expected_args = json::object();
  for (const Key& key : row.keys) {
    const std::string prefix =
        std::string("invalid args `") + key.name + "` for command `" + row.name + "`: ";
    const bool raw = binary.contains(key.name);
    const bool present = args.is_object() && args.contains(key.name);
    std::optional<json> value;
    if (key.kind == Kind::kBytes && raw) {
      const std::string_view part = reading.parts.at(binary[key.name].get<size_t>());
      value = byte_list({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    } else if (!raw && present) {
      const json& given = args[key.name];
      if (key.kind == Kind::kText && given.is_string()) value = given;
      if (key.kind == Kind::kJson) value = given;
      if (key.kind == Kind::kBytes) value = expected_bytes(given);
      // Parsed JSON holds every whole number from 0 up as unsigned.
      if (key.kind == Kind::kSide && given.is_number_unsigned() && given.get<std::uint64_t>() >= 1 &&
          given.get<std::uint64_t>() <= 1024) {
        value = given;
      }
      if (key.kind == Kind::kFlag && given.is_boolean()) value = given;
      if (key.kind == Kind::kUserId && given.is_string() && is_user_id(given.get<std::string>())) {
        value = given;
      }
      if (key.kind == Kind::kBasicId && given.is_string() && is_basic_id(given.get<std::string>())) {
        value = given;
      }
      if ((key.kind == Kind::kDay || key.kind == Kind::kLaterDay) && given.is_string() &&
          is_day(given.get<std::string>())) {
        // Days of eight digits order as their texts do.
        const bool ordered = key.kind == Kind::kDay ||
                             given.get<std::string>() >= expected_args.at((&key - 1)->name).get<std::string>();
        if (ordered) value = given;
      }
    } else if (!raw && key.fallback) {
      value = key.fallback;
    } else if (!raw && key.kind == Kind::kSide) {
      value = nullptr;
    } else if (!raw && key.kind == Kind::kFlag) {
      value = false;
    }
    if (value) {
      expected_args[key.name] = *value;
      continue;
    }
    check(answer.contains("error") && answer["error"].get<std::string>().starts_with(prefix),
          "expected a refusal of " + std::string(key.name) + ", got " + answer.dump());
    if (!raw && !present) {
      check(answer["error"] == prefix + "command " + row.name + " missing required key " + key.name,
            "a missing key is named so: " + answer.dump());
    }
    if ((key.kind == Kind::kDay || key.kind == Kind::kLaterDay) && !raw && present &&
        args[key.name].is_string()) {
      const std::string given = args[key.name];
      const std::string expected =
          is_day(given) ? "expected a date `yyyyMMdd` not before `" +
                              expected_args.at((&key - 1)->name).get<std::string>() + "` (`" +
                              (&key - 1)->name + "`), found `" + given + "`"
                        : "expected a date `yyyyMMdd`, found `" + given + "`";
      check(answer["error"] == prefix + expected, "a bad day is named so: " + answer.dump());
    }
    if (key.kind == Kind::kUserId && !raw && present && args[key.name].is_string()) {
      check(answer["error"] == prefix + "expected a user ID `U` followed by 32 of `0-9a-f`",
            "a bad user ID is named so, without repeating it: " + answer.dump());
    }
    if (key.kind == Kind::kBasicId && !raw && present && args[key.name].is_string()) {
      check(answer["error"] ==
                prefix + "expected a basic ID `@` followed by letters, digits, `.`, `_` or `-`",
            "a bad basic ID is named so: " + answer.dump());
    }
    check(effects.empty(), "a refused call reached its effect");
    return;
  }
  check(effects.size() == 1 && effects[0].command == row.name,
        std::string("the effect of ") + row.name + " ran once");
  check(effects[0].args == expected_args,
        "the effect got " + effects[0].args.dump(-1, ' ', false, json::error_handler_t::replace) +
            " for " + expected_args.dump(-1, ' ', false, json::error_handler_t::replace));
  check(reply == effects[0].answer, "the effect's answer was altered: " + reply);
}

void check_call(std::string_view message) {
  static WorkerPool pool(1);
  static UnusedPlatform platform;
  static Dispatcher dispatcher(CommandContext{{}, &platform, &kRecorders}, pool, post_to_ui);
  static const std::thread::id ui_thread = std::this_thread::get_id();

  std::vector<std::string> replies;
  dispatcher.dispatch(message, [&replies](std::string answer) {
    check(std::this_thread::get_id() == ui_thread, "answered off the UI thread");
    replies.push_back(std::move(answer));
  });
  const bool answered_at_once = replies.size() == 1;
  if (replies.empty()) run_next_posted();
  check(replies.size() == 1, "answered " + std::to_string(replies.size()) + " times");
  check(ui_queue_empty(), "more than one answer was posted");

  // An answer with byte members carries them after a NUL, described by "parts" and "binary".
  const std::string_view reply(replies[0]);
  const size_t split = reply.find('\0');
  const json answer = json::parse(reply.substr(0, split), nullptr, false);
  check(!answer.is_discarded(), "the answer's head is not valid JSON: " + replies[0]);
  const bool with_bytes = split != std::string_view::npos;
  check(answer.is_object() && answer.size() == (with_bytes ? 3u : 1u) &&
            (answer.contains("ok") || (answer.contains("error") && answer["error"].is_string())),
        "the answer is neither {ok} nor {error}: " + replies[0]);
  if (with_bytes) {
    size_t total = 0;
    for (const json& length : answer.at("parts")) total += length.get<size_t>();
    check(answer.contains("ok") && answer.at("binary").is_object() &&
              total == reply.size() - split - 1,
          "the byte parts do not match their description");
  }
  const std::vector<EffectCall> effects = take_effect_calls();
  if (answer.contains("error")) {
    check(!answer["error"].get<std::string>().starts_with("internal error"),
          "an exception escaped: " + replies[0]);
  }

  const std::optional<Reading> reading = read_message(message);
  if (!reading || !reading->envelope_ok) {
    // Refused before any lookup: not JSON or nested too deep (the reader's text with its
    // position), or a broken envelope.
    check(answer.contains("error") && effects.empty(),
          "a malformed message was not refused: " + replies[0]);
    const std::string error = answer["error"];
    if (reading) {
      check(error.starts_with("malformed bridge message: "), "refused as " + error);
    } else {
      size_t line = 0, column = 0;
      check(fuzzing::has_position(error, line, column), "refused as " + error);
    }
    check(answered_at_once, "a malformed message was answered late");
    return;
  }
  const json* head = &reading->head;
  const std::string name = (*head)["command"];
  const Row* row = row_of(name);
  const bool facility =
      name.starts_with("core:") || name.starts_with("dialog:") || name.starts_with("opener:");
  if (!row) {
    const std::string text =
        facility ? "Command " + name + " not allowed by ACL" : "Command " + name + " not found";
    check(answer.contains("error") && effects.empty(), "an unknown command was not refused");
    check(answer["error"] == text, "refused as " + answer.dump());
    check(answered_at_once, "a refusal was answered late");
    return;
  }
  check(answered_at_once != row->on_worker,
        std::string(row->name) +
            (row->on_worker ? " ran inside the dispatch" : " did not answer inside the dispatch"));
  check_command_answer(*row, *reading, replies[0], answer, effects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  check_call(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
