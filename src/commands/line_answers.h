#pragma once

#include "common/outcome.h"
#include "http/http_request.h"

namespace kobaro {

// How the rich menu commands judge what came back for their one request: a transport failure,
// or LINE's status and body. Pure functions of the exchange, so that they can be tried on any
// answer without a network.

// create_rich_menu: the new menu's richMenuId as a JSON string, or the command's error text.
Outcome creation_answer(const http::HttpResult& result);
// list_rich_menus, get_bot_info and the two statistics reports: LINE's whole document, or the
// command's error text.
Outcome list_answer(const http::HttpResult& result);
// upload_rich_menu_image, delete_rich_menu, validate_rich_menu, link_rich_menu_to_user and
// unlink_rich_menu_from_user: null, or the command's error text. The body matters only when LINE
// refuses the request.
Outcome empty_answer(const http::HttpResult& result);
// download_rich_menu_image: {contentType} with the picture under the byte member "imageBytes",
// or the command's error text.
Outcome picture_answer(http::HttpResult result);
// get_default_rich_menu and get_user_rich_menu: the richMenuId of the menu linked to every user or
// to one, as a JSON string; null when LINE answers 404 (no menu is linked); or the command's error
// text.
Outcome linked_menu_answer(const http::HttpResult& result);

}  // namespace kobaro
