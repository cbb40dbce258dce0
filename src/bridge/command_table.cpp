/*
 * Turns a page call's command name into native work: a fixed table pairs each name with where it
 * runs and with a lambda that decodes the arguments and calls the effect. find_command yields the
 * row, and its caller then invokes run with the Arguments and a CommandContext. Apart from the
 * benchmark row, a lambda calls no effect function directly but goes through c.effects, so a
 * different CommandEffects can be put in place while the decoding stays the same. Worker rows use
 * c.http or no context object at all; the Platform is passed on only by main-thread rows.
 */
#include "bridge/command_table.h"

#include "commands/add_friend_qr.h"
#include "commands/line_api.h"
#include "commands/menu_picture.h"
#include "commands/output_files.h"
#include "commands/saved_files.h"
#include "commands/registration_journal.h"
#include "commands/picture_fitting.h"

namespace kobaro {

// Filled by position, so this order must match the members of CommandEffects exactly. Neighbours
// with the same signature, such as write_output_file and save_output_file_dialog or the two stats
// calls, would swap without a compile error. A member left off the end would become a null
// pointer. The function download_menu_picture fills the slot named download_rich_menu_image.
const CommandEffects kRealEffects{
    create_rich_menu,        upload_rich_menu_image, list_rich_menus,         delete_rich_menu,
    check_line_connectivity, get_bot_info,           validate_rich_menu,      write_output_file,
    save_output_file_dialog, write_text_file,          download_menu_picture,   get_default_rich_menu,
    read_output_file,        list_output_files,        write_registration_journal,
    remove_registration_journal, recover_registration_journals, fit_rich_menu_image,
    write_picture_file,      get_rich_menu_stats_summary, get_rich_menu_stats_daily,
    link_rich_menu_to_user,  get_user_rich_menu,     unlink_rich_menu_from_user,
    draw_add_friend_qr,
};

namespace {

// Each row reads its keys in the order the page's callers rely on for error reports.
const CommandEntry kCommands[]{
    {"create_rich_menu", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       // Read into a local first because C++ leaves the evaluation order of function arguments
       // open. With both keys missing, this makes "token" the one reported every time.
       const std::string token = a.text("token");
       // A reference into the JSON held by `a`, not a copy; it holds only while `a` lives, which
       // covers the effect's call.
       const nlohmann::json& body = a.json_value("body");
       return c.effects->create_rich_menu(c.http, token, body);
     }},
    {"upload_rich_menu_image", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string id = a.text("richMenuId");
       // The effect receives only a span over this vector, so the local has to outlive the call.
       const std::vector<std::uint8_t> bytes = a.bytes("imageBytes");
       const std::string content_type = a.text("contentType");
       return c.effects->upload_rich_menu_image(c.http, token, id, bytes, content_type);
     }},
    {"list_rich_menus", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       // With a single key there is no order to fix, so the getter can stand inside the call.
       return c.effects->list_rich_menus(c.http, a.text("token"));
     }},
    {"delete_rich_menu", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string id = a.text("richMenuId");
       return c.effects->delete_rich_menu(c.http, token, id);
     }},
    {"check_line_connectivity", Execution::kWorker,
     [](Arguments&, const CommandContext& c) {
       return c.effects->check_line_connectivity(c.http);
     }},
    {"get_bot_info", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       return c.effects->get_bot_info(c.http, a.text("token"));
     }},
    {"validate_rich_menu", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const nlohmann::json& body = a.json_value("body");
       return c.effects->validate_rich_menu(c.http, token, body);
     }},
    {"write_output_file", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       const std::string filename = a.text("filename");
       const std::string contents = a.text("contents");
       // The context's platform pointer defaults to null and is dereferenced here unchecked, so it
       // must be set before any row that uses it runs.
       return c.effects->write_output_file(*c.platform, filename, contents);
     }},
    {"save_output_file_dialog", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       const std::string filename = a.text("filename");
       const std::string contents = a.text("contents");
       return c.effects->save_output_file_dialog(*c.platform, filename, contents);
     }},
    {"write_text_file", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       const std::string path = a.text("path");
       const std::string contents = a.text("contents");
       return c.effects->write_text_file(path, contents);
     }},
    {"download_rich_menu_image", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string id = a.text("richMenuId");
       // Left out, this is nullopt, which the effect can tell apart from any width; 0 is refused
       // because the range starts at 1.
       const std::optional<int> thumbnail_width =
           a.optional_integer("thumbnailWidth", 1, kLargestThumbnailSide);
       const bool decoded = a.optional_flag("decoded");
       return c.effects->download_rich_menu_image(c.http, token, id, thumbnail_width, decoded);
     }},
    {"get_default_rich_menu", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       return c.effects->get_default_rich_menu(c.http, a.text("token"));
     }},
    {"read_output_file", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       return c.effects->read_output_file(*c.platform, a.text("filename"));
     }},
    {"list_output_files", Execution::kMainThread,
     [](Arguments&, const CommandContext& c) {
       return c.effects->list_output_files(*c.platform);
     }},
    {"write_registration_journal", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       const std::string timestamp = a.text("timestamp");
       const std::string contents = a.text("contents");
       return c.effects->write_registration_journal(*c.platform, timestamp, contents);
     }},
    {"remove_registration_journal", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       return c.effects->remove_registration_journal(*c.platform, a.text("timestamp"));
     }},
    {"recover_registration_journals", Execution::kMainThread,
     [](Arguments&, const CommandContext& c) {
       return c.effects->recover_registration_journals(*c.platform);
     }},
    {"fit_rich_menu_image", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       // Needs neither network nor Platform, but runs on a worker so that picture work does not
       // hold up the main thread.
       const std::vector<std::uint8_t> bytes = a.bytes("imageBytes");
       const std::string fit = a.text("fit");
       // White applies only when the key is absent; the text of `fit` and `background` is passed
       // on without a check of its content here.
       const std::string background = a.optional_text("background", "#ffffff");
       return c.effects->fit_rich_menu_image(bytes, fit, background);
     }},
    {"write_picture_file", Execution::kMainThread,
     [](Arguments& a, const CommandContext& c) {
       const std::string filename = a.text("filename");
       const std::vector<std::uint8_t> bytes = a.bytes("imageBytes");
       return c.effects->write_picture_file(*c.platform, filename, bytes);
     }},
    {"get_rich_menu_stats_summary", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string id = a.text("richMenuId");
       // Both days are checked before the effect runs: 20240131 to 20240131 passes as a one-day
       // range, while 20240230 is refused as no real day.
       const auto [from, to] = a.day_range("from", "to");
       return c.effects->get_rich_menu_stats_summary(c.http, token, id, from, to);
     }},
    {"get_rich_menu_stats_daily", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string id = a.text("richMenuId");
       const auto [from, to] = a.day_range("from", "to");
       return c.effects->get_rich_menu_stats_daily(c.http, token, id, from, to);
     }},
    {"link_rich_menu_to_user", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       // Decoded ahead of richMenuId, so a malformed user id is reported even when the menu id is
       // missing too.
       const std::string user_id = a.user_id("userId");
       const std::string id = a.text("richMenuId");
       return c.effects->link_rich_menu_to_user(c.http, token, user_id, id);
     }},
    {"get_user_rich_menu", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string user_id = a.user_id("userId");
       return c.effects->get_user_rich_menu(c.http, token, user_id);
     }},
    {"unlink_rich_menu_from_user", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       const std::string token = a.text("token");
       const std::string user_id = a.user_id("userId");
       return c.effects->unlink_rich_menu_from_user(c.http, token, user_id);
     }},
    {"draw_add_friend_qr", Execution::kWorker,
     [](Arguments& a, const CommandContext& c) {
       // "@a" is accepted, while "@" alone is refused before anything is drawn.
       return c.effects->draw_add_friend_qr(a.basic_id("basicId"));
     }},
#ifdef KOBARO_BENCH_COMMANDS
    // Benchmark builds only: answers `byteLength` bytes, to time the bridge's answer direction
    // without any work behind it.
    {"bench_byte_answer", Execution::kWorker,
     [](Arguments& a, const CommandContext&) {
       // A value that is not a number makes the JSON library throw its own type error here, not an
       // ArgumentError; run_command turns that into text as well.
       const std::size_t length = a.json_value("byteLength").get<std::size_t>();
       std::vector<std::uint8_t> bytes(length);
       // The cast keeps the low eight bits: i = 0, 1, 2 give 7, 138, 13 (269 - 256). As 131 is
       // odd, each run of 256 bytes holds every value once.
       for (std::size_t i = 0; i < length; ++i) bytes[i] = std::uint8_t(i * 131 + 7);
       return Outcome::success_with_bytes({{"byteLength", length}}, {{"imageBytes", std::move(bytes)}});
     }},
#endif
};

}  // namespace

// Scans the rows in order and the first match wins, so a second row with the same name would never
// be reached. The pointer refers to the static table and stays valid for worker jobs that run
// later.
const CommandEntry* find_command(std::string_view name) {
  // Bound by reference because the address is returned; a copy would be gone after the loop.
  for (const auto& entry : kCommands) {
    // Compares whole names, so "get_rich_menu_stats" matches neither of the longer stats commands.
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace kobaro
