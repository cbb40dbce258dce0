#pragma once

#include <string>

#include "common/outcome.h"

namespace kobaro {

// The account's add-friend link, https://line.me/R/ti/p/ and the basic id as one path segment
// (its "@" written "%40").
std::string add_friend_link(const std::string& basic_id);

// {link, svg}: the add-friend link and a QR code of exactly that link, drawn by libqrencode as a
// self-contained SVG text: dark modules on white within a quiet zone of four modules, one unit per
// module in its viewBox, so that the page sizes it and its edges stay sharp. No network.
Outcome draw_add_friend_qr(const std::string& basic_id);

}  // namespace kobaro
