#include "shell/gtk/page_scheme.h"

#include <memory>
#include <string>

#include "assets/page_assets.h"
#include "shell/bridge_script.h"

namespace kobaro {
namespace {

void finish(WebKitURISchemeRequest* request, std::string bytes, const std::string& content_type) {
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
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[64 * 1024];
  for (;;) {
    const gssize read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (read <= 0) break;
    body.append(buffer, static_cast<size_t>(read));
  }
  g_object_unref(stream);
  return body;
}

void handle_call(PageScheme* scheme, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  // The reply runs exactly once, on the UI thread; the request reference keeps it answerable.
  scheme->dispatcher->dispatch(read_body(request), [request](std::string answer) {
    finish(request, std::move(answer), "application/json");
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
