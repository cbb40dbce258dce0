#pragma once

#include <string_view>

namespace kobaro {

// The path of the page's own origin that receives calls (POST); any other method there is an
// ordinary page request.
inline constexpr std::string_view kInvokePath = "/__kobaro/invoke";

// Request header in which a call that carries raw bytes announces its body's length, so that the
// native side can read the body into one buffer of the right size. Only a size hint: the body
// read is the body used.
inline constexpr const char* kBodyLengthHeader = "X-Kobaro-Body-Length";

// Script placed into the top frame before the page's own scripts: the internal interface
// `__KOBARO_INTERNALS__.invoke` and the public interface `__KOBARO__.core.invoke`.
//
// A call is POSTed to the page's own origin, so answers find their call through the request
// itself and each is answered exactly once. Byte arrays given as typed arrays travel as raw
// bytes after the JSON head (a list of a million numbers as JSON text costs a quarter second);
// plain lists of numbers still work. JSON.stringify escapes lone surrogates, so they reach the
// native decoder instead of being silently altered on the way.
extern const std::string_view kBridgeScript;

}  // namespace kobaro
