#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/arguments.h"
#include "commands/platform.h"
#include "common/outcome.h"
#include "http/http_environment.h"

namespace kobaro {

// What the commands do once their arguments are decoded: the network and file effects. The
// application binds the real ones; the bridge's fuzzing binds recorders, so that arbitrary
// input never reaches LINE or the disk.
struct CommandEffects {
  Outcome (*create_rich_menu)(const HttpEnvironment&, const std::string& token,
                              const nlohmann::json& body);
  Outcome (*upload_rich_menu_image)(const HttpEnvironment&, const std::string& token,
                                    const std::string& rich_menu_id,
                                    std::span<const std::uint8_t> image_bytes,
                                    const std::string& content_type);
  Outcome (*list_rich_menus)(const HttpEnvironment&, const std::string& token);
  Outcome (*delete_rich_menu)(const HttpEnvironment&, const std::string& token,
                              const std::string& rich_menu_id);
  Outcome (*check_line_connectivity)(const HttpEnvironment&);
  Outcome (*get_bot_info)(const HttpEnvironment&, const std::string& token);
  Outcome (*validate_rich_menu)(const HttpEnvironment&, const std::string& token,
                                const nlohmann::json& body);
  Outcome (*write_output_file)(Platform&, const std::string& filename, const std::string& contents);
  Outcome (*save_output_file_dialog)(Platform&, const std::string& filename,
                                     const std::string& contents);
  Outcome (*write_text_file)(const std::string& path, const std::string& contents);
  Outcome (*download_rich_menu_image)(const HttpEnvironment&, const std::string& token,
                                      const std::string& rich_menu_id,
                                      std::optional<int> thumbnail_width, bool decoded);
  Outcome (*get_default_rich_menu)(const HttpEnvironment&, const std::string& token);
  Outcome (*read_output_file)(Platform&, const std::string& filename);
  Outcome (*list_output_files)(Platform&);
  Outcome (*write_registration_journal)(Platform&, const std::string& timestamp,
                                        const std::string& contents);
  Outcome (*remove_registration_journal)(Platform&, const std::string& timestamp);
  Outcome (*recover_registration_journals)(Platform&);
  Outcome (*fit_rich_menu_image)(std::span<const std::uint8_t> image_bytes, const std::string& fit,
                                 const std::string& background);
  Outcome (*write_picture_file)(Platform&, const std::string& filename,
                                std::span<const std::uint8_t> image_bytes);
  Outcome (*get_rich_menu_stats_summary)(const HttpEnvironment&, const std::string& token,
                                         const std::string& rich_menu_id, const std::string& from,
                                         const std::string& to);
  Outcome (*get_rich_menu_stats_daily)(const HttpEnvironment&, const std::string& token,
                                       const std::string& rich_menu_id, const std::string& from,
                                       const std::string& to);
  Outcome (*link_rich_menu_to_user)(const HttpEnvironment&, const std::string& token,
                                    const std::string& user_id, const std::string& rich_menu_id);
  Outcome (*get_user_rich_menu)(const HttpEnvironment&, const std::string& token,
                                const std::string& user_id);
  Outcome (*unlink_rich_menu_from_user)(const HttpEnvironment&, const std::string& token,
                                        const std::string& user_id);
  Outcome (*draw_add_friend_qr)(const std::string& basic_id);
};

extern const CommandEffects kRealEffects;

// Everything a command may reach besides its arguments.
struct CommandContext {
  HttpEnvironment http;
  Platform* platform = nullptr;
  const CommandEffects* effects = &kRealEffects;
};

enum class Execution {
  kMainThread,  // file commands: run inside the dispatch, one at a time
  kWorker,      // network and picture commands: run on the worker pool, may overlap
};

struct CommandEntry {
  std::string_view name;
  Execution execution;
  // Decodes its arguments in its own order (throwing ArgumentError) and runs the command.
  Outcome (*run)(Arguments& args, const CommandContext& context);
};

// Exact, case-sensitive lookup among the commands; nullptr when there is none.
const CommandEntry* find_command(std::string_view name);

}  // namespace kobaro
