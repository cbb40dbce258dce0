#include "shell/gtk/page_scheme.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "assets/page_assets.h"
#include "shell/answer_parts_channel.h"
#include "shell/bridge_script.h"

namespace kobaro {
namespace {

// WebKit reads the stream 8 KiB at a time, whatever its length, and sends each piece to the web
// process as its own message; a large answer's wait is that loop, not this copy-free hand-over.
// (Hence the side channel for the byte parts of answers.)
void finish(WebKitURISchemeRequest* request, std::string bytes, const std::string& content_type,
            const std::string& parts_message = {}) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // Every answer is made afresh; nothing of the bridge may be cached.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (!parts_message.empty()) {
    soup_message_headers_append(headers, kAnswerPartsMessageHeader, parts_message.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

struct GFreeDeleter {
  void operator()(char* bytes) const noexcept { g_free(bytes); }
};

// The bytes of a call's body in one buffer.
struct Body {
  std::unique_ptr<char, GFreeDeleter> bytes;
  size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

constexpr size_t kFirstReadSize = 64 * 1024;
// A larger announcement is not believed; the buffer then grows as the body is read.
constexpr size_t kMaxAnnouncedLength = 64 * 1024 * 1024;

size_t announced_length(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, kBodyLengthHeader) : nullptr;
  if (!value || !g_ascii_isdigit(*value)) return 0;
  char* end = nullptr;
  const guint64 length = g_ascii_strtoull(value, &end, 10);
  return *end == '\0' && length <= kMaxAnnouncedLength ? static_cast<size_t>(length) : 0;
}

// Reads straight into the buffer that is handed on: a picture is large, and every extra pass
// over it (a bounce buffer, copies while a string grows) shows in the page's wait.
Body read_body(WebKitURISchemeRequest* request) {
  Body body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  // One byte more than announced, so that the end of the stream is seen without growing.
  size_t capacity = std::max(announced_length(request) + 1, kFirstReadSize);
  body.bytes.reset(static_cast<char*>(g_malloc(capacity)));
  for (;;) {
    gsize read = 0;
    const gboolean ok = g_input_stream_read_all(stream, body.bytes.get() + body.size,
                                                capacity - body.size, &read, nullptr, nullptr);
    body.size += read;
    // Short of a full buffer means the stream has ended (or failed: what arrived is kept).
    if (!ok || body.size < capacity) break;
    capacity *= 2;
    body.bytes.reset(static_cast<char*>(g_realloc(body.bytes.release(), capacity)));
  }
  g_object_unref(stream);
  return body;
}

bool takes_parts_by_message(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value =
      headers ? soup_message_headers_get_one(headers, kAnswerPartsRequestHeader) : nullptr;
  return value && std::string_view(value) == kAnswerPartsByMessage;
}

// Sends the parts (everything after the head's NUL) to the page as one message, without copying
// them, and leaves the head in `answer`. Sent before the head is answered, so the parts are
// usually there when the page asks.
void send_parts(WebKitWebView* view, std::uint64_t number, std::string& answer, size_t head_end) {
  auto* owned = new std::string(std::move(answer));
  answer.assign(*owned, 0, head_end);
  GVariant* parts = g_variant_new_from_data(
      G_VARIANT_TYPE_BYTESTRING, owned->data() + head_end + 1, owned->size() - head_end - 1, TRUE,
      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GVariant* parameters = g_variant_new("(t@ay)", static_cast<guint64>(number), parts);
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kAnswerPartsMessageName, parameters), nullptr, nullptr, nullptr);
}

void handle_call(PageScheme* scheme, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  const bool parts_by_message = takes_parts_by_message(request);
  // The reply runs exactly once, on the UI thread; the request reference keeps it answerable.
  const Body body = read_body(request);
  scheme->dispatcher->dispatch(body.view(), [scheme, request, parts_by_message](std::string answer) {
    // An answer with byte members is no longer plain JSON text (see encode_answer).
    const size_t head_end = answer.find('\0');
    if (head_end == std::string::npos) {
      finish(request, std::move(answer), "application/json");
    } else if (parts_by_message) {
      const std::uint64_t number = scheme->next_parts_message++;
      send_parts(scheme->view, number, answer, head_end);
      finish(request, std::move(answer), "application/json", std::to_string(number));
    } else {
      finish(request, std::move(answer), "application/octet-stream");
    }
    g_object_unref(request);
  });
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<PageScheme*>(data);
  if (webkit_uri_scheme_request_get_web_view(request) != scheme->view) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "POST" && path && kInvokePath == path) {
    handle_call(scheme, request);
    return;
  }
  try {
    PageAsset asset = load_page_asset(*scheme->files, path ? path : "/");
    finish(request, std::move(asset.bytes), asset.content_type);
  } catch (const std::exception& broken) {
    // Only a damaged build gets here; the view shows a load error instead of the process ending.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, broken.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageScheme* scheme) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, &on_request, scheme, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace kobaro
