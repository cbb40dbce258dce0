#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "http/http_environment.h"

namespace kobaro {

// The Messaging API commands. Each call builds its own client, sends its request(s) and drops
// the client before answering; nothing is shared between calls. They block the calling thread
// (the bridge runs them on a worker), and never log or keep the token or a user's id.

// POST /v2/bot/richmenu; answers the new richMenuId as a JSON string.
Outcome create_rich_menu(const HttpEnvironment& env, const std::string& token,
                         const nlohmann::json& body);
// POST /v2/bot/richmenu/{id}/content on the data host; answers null.
Outcome upload_rich_menu_image(const HttpEnvironment& env, const std::string& token,
                               const std::string& rich_menu_id,
                               std::span<const std::uint8_t> image_bytes,
                               const std::string& content_type);
// GET /v2/bot/richmenu/list; answers LINE's whole document.
Outcome list_rich_menus(const HttpEnvironment& env, const std::string& token);
// DELETE /v2/bot/richmenu/{id}; answers null.
Outcome delete_rich_menu(const HttpEnvironment& env, const std::string& token,
                         const std::string& rich_menu_id);
// GET /v2/bot/info; answers LINE's description of the account the token belongs to, whole.
Outcome get_bot_info(const HttpEnvironment& env, const std::string& token);
// POST /v2/bot/richmenu/validate; answers null when LINE would accept `body` for creation.
Outcome validate_rich_menu(const HttpEnvironment& env, const std::string& token,
                           const nlohmann::json& body);
// GET /v2/bot/richmenu/{id}/content on the data host; answers {contentType} with the picture as
// the byte member "imageBytes".
Outcome download_rich_menu_image(const HttpEnvironment& env, const std::string& token,
                                 const std::string& rich_menu_id);
// GET /v2/bot/user/all/richmenu; answers the default menu's richMenuId, or null when none is set.
Outcome get_default_rich_menu(const HttpEnvironment& env, const std::string& token);
// POST /v2/bot/user/{userId}/richmenu/{id}: links the menu to one user, in front of the default
// menu; answers null. LINE answers the same when it linked nothing (the user is not a friend of
// the account, or the id is another provider's), so only get_user_rich_menu tells.
Outcome link_rich_menu_to_user(const HttpEnvironment& env, const std::string& token,
                               const std::string& user_id, const std::string& rich_menu_id);
// GET /v2/bot/user/{userId}/richmenu; answers the richMenuId linked to that user, or null when
// LINE answers 404 (none is).
Outcome get_user_rich_menu(const HttpEnvironment& env, const std::string& token,
                           const std::string& user_id);
// DELETE /v2/bot/user/{userId}/richmenu; answers null, linked or not.
Outcome unlink_rich_menu_from_user(const HttpEnvironment& env, const std::string& token,
                                   const std::string& user_id);
// GET /v2/bot/insight/richmenu/{id}/summary?from={from}&to={to}: the menu's impressions and each
// area's clicks over the days from `from` to `to` (yyyyMMdd, Japan time, both included). Answers
// LINE's whole document, which below LINE's privacy threshold holds only richMenuId.
Outcome get_rich_menu_stats_summary(const HttpEnvironment& env, const std::string& token,
                                    const std::string& rich_menu_id, const std::string& from,
                                    const std::string& to);
// The same figures day by day: GET /v2/bot/insight/richmenu/{id}/daily?from={from}&to={to}.
Outcome get_rich_menu_stats_daily(const HttpEnvironment& env, const std::string& token,
                                  const std::string& rich_menu_id, const std::string& from,
                                  const std::string& to);
// Two unauthorised probes; answers "api.line.me={status}, api-data.line.me={status}".
Outcome check_line_connectivity(const HttpEnvironment& env);

}  // namespace kobaro
