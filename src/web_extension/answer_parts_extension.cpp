// Runs in the web process: receives the byte parts of the bridge's answers as one message each
// and gives them to the page's bridge script as Uint8Arrays (see shell/answer_parts_channel.h).
// It also gives the page the function that hands freed memory back (web_process_memory.h).
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "shell/answer_parts_channel.h"
#include "web_extension/web_process_memory.h"

namespace {

using kobaro::kAnswerPartsFunction;
using kobaro::kAnswerPartsMessageName;
using kobaro::kAnswerPartsMessageType;

// Parts that arrived before the page asked for them. The page asks for every answer it receives,
// so only parts whose call the page abandoned stay; the oldest are dropped past this many.
constexpr std::size_t kMaxWaitingParts = 32;

// The state of one page's current document.
struct PageParts {
  JSCContext* context = nullptr;
  JSCValue* make_promise = nullptr;  // () => [promise, resolve]
  std::deque<std::pair<std::uint64_t, GVariant*>> arrived;  // the message's bytes
  std::map<std::uint64_t, JSCValue*> waiting;  // message number → resolve of a given promise

  void reset(JSCContext* new_context) {
    for (auto& [number, bytes] : arrived) g_variant_unref(bytes);
    arrived.clear();
    for (auto& [number, resolve] : waiting) g_object_unref(resolve);
    waiting.clear();
    g_clear_object(&make_promise);
    g_clear_object(&context);
    context = new_context;
  }

  ~PageParts() { reset(nullptr); }
};

// A Uint8Array of the page's own, holding a copy of the message's bytes. (An array over memory
// of the extension's, made with jsc_value_new_array_buffer, breaks the engine's later answers to
// the application's scripts in WebKitGTK 2.50.)
JSCValue* to_uint8_array(JSCContext* context, GVariant* bytes) {
  const gsize size = g_variant_get_size(bytes);
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (size > 0) std::memcpy(jsc_value_typed_array_get_data(array, nullptr), g_variant_get_data(bytes), size);
  g_variant_unref(bytes);
  return array;
}

JSCValue* take_parts(double number, gpointer data) {
  auto* parts = static_cast<PageParts*>(data);
  const auto wanted = static_cast<std::uint64_t>(number);
  for (auto it = parts->arrived.begin(); it != parts->arrived.end(); ++it) {
    if (it->first != wanted) continue;
    GVariant* bytes = it->second;
    parts->arrived.erase(it);
    return to_uint8_array(parts->context, bytes);
  }
  // Not here yet: a promise that the message fulfils.
  JSCValue* pair = jsc_value_function_call(parts->make_promise, G_TYPE_NONE);
  JSCValue* promise = jsc_value_object_get_property_at_index(pair, 0);
  JSCValue* resolve = jsc_value_object_get_property_at_index(pair, 1);
  g_object_unref(pair);
  if (auto old = parts->waiting.find(wanted); old != parts->waiting.end()) {
    g_object_unref(old->second);
    parts->waiting.erase(old);
  }
  parts->waiting.emplace(wanted, resolve);
  return promise;
}

constexpr const char* kPagePartsKey = "kobaro-answer-parts";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  auto* parts = static_cast<PageParts*>(g_object_get_data(G_OBJECT(page), kPagePartsKey));
  if (!parts || !webkit_frame_is_main_frame(frame)) return;
  parts->reset(webkit_frame_get_js_context_for_script_world(frame, world));
  parts->make_promise = jsc_context_evaluate(
      parts->context,
      "(() => { let resolve; const promise = new Promise((r) => { resolve = r; });"
      " return [promise, resolve]; })",
      -1);
  JSCValue* take = jsc_value_new_function(parts->context, kAnswerPartsFunction,
                                          G_CALLBACK(take_parts), parts, nullptr, JSC_TYPE_VALUE,
                                          1, G_TYPE_DOUBLE);
  jsc_context_set_value(parts->context, kAnswerPartsFunction, take);
  g_object_unref(take);
  kobaro::install_give_back_function(parts->context);
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kAnswerPartsMessageName) != 0) return FALSE;
  auto* parts = static_cast<PageParts*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parts->context || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kAnswerPartsMessageType))) {
    return TRUE;
  }
  guint64 number = 0;
  GVariant* bytes = nullptr;
  g_variant_get(parameters, "(t@ay)", &number, &bytes);

  if (auto waiting = parts->waiting.find(number); waiting != parts->waiting.end()) {
    JSCValue* resolve = waiting->second;
    parts->waiting.erase(waiting);
    JSCValue* array = to_uint8_array(parts->context, bytes);
    g_object_unref(jsc_value_function_call(resolve, JSC_TYPE_VALUE, array, G_TYPE_NONE));
    g_object_unref(array);
    g_object_unref(resolve);
    return TRUE;
  }
  if (parts->arrived.size() == kMaxWaitingParts) {
    g_variant_unref(parts->arrived.front().second);
    parts->arrived.pop_front();
  }
  parts->arrived.emplace_back(number, bytes);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* parts = new PageParts();
  g_object_set_data_full(G_OBJECT(page), kPagePartsKey, parts,
                         [](gpointer p) { delete static_cast<PageParts*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), parts);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
