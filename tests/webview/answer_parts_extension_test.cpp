// The web process extension that carries answers' byte parts, in a real web view under Xvfb: the
// test plays the application's side (it sends the messages) and the page's (it takes the parts).
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/answer_parts_channel.h"
#include "web_extension/web_process_memory.h"

namespace kobaro {
namespace {

constexpr guint kWaitLimitMs = 20000;

// Runs the main loop until `done` holds or the time is up; answers whether it held.
template <typename Done>
bool spin_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + gint64(kWaitLimitMs) * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return done();
}

class AnswerPartsExtension : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    const char* folder = std::getenv("KOBARO_WEB_EXTENSION_DIR");
    ASSERT_NE(folder, nullptr) << "KOBARO_WEB_EXTENSION_DIR names the built extension's folder";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_web_extensions_directory(context, folder);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }

  static void TearDownTestSuite() { gtk_widget_destroy(window_); }

  void SetUp() override { load_page(); }

  static void load_page() {
    bool finished = false;
    const gulong handler = g_signal_connect(
        view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
          if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
        }),
        &finished);
    webkit_web_view_load_html(view_, "<p>page</p>", "http://localhost/");
    ASSERT_TRUE(spin_until([&] { return finished; }));
    g_signal_handler_disconnect(view_, handler);
  }

  // Runs `body` as an async function in the page; answers its result as JSON text.
  static std::string run(const std::string& body) {
    struct Reply {
      bool done = false;
      std::string json;
    } reply;
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* reply = static_cast<Reply*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &error);
          if (value) {
            char* json = jsc_value_to_json(value, 0);
            reply->json = json ? json : "undefined";
            g_free(json);
            g_object_unref(value);
          } else {
            reply->json = std::string("error: ") + (error ? error->message : "?");
            g_clear_error(&error);
          }
          reply->done = true;
        },
        &reply);
    EXPECT_TRUE(spin_until([&] { return reply.done; })) << body;
    return reply.json;
  }

  static void send_parts(guint64 number, const std::vector<guint8>& bytes) {
    GVariant* parts = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    webkit_web_view_send_message_to_page(
        view_,
        webkit_user_message_new(kAnswerPartsMessageName, g_variant_new("(t@ay)", number, parts)),
        nullptr, nullptr, nullptr);
  }

  // A script that takes message `number` and answers what it got: the bytes' length and first
  // three, or "waiting" while it is a promise.
  static std::string take(int number) {
    return run("const parts = window." + std::string(kAnswerPartsFunction) + "(" +
               std::to_string(number) +
               ");"
               "if (parts instanceof Promise) return 'waiting';"
               "if (!(parts instanceof Uint8Array)) return 'not bytes';"
               "return [parts.length, ...parts.subarray(0, 3)];");
  }

  static WebKitWebView* view_;
  static GtkWidget* window_;
};

WebKitWebView* AnswerPartsExtension::view_ = nullptr;
GtkWidget* AnswerPartsExtension::window_ = nullptr;

TEST_F(AnswerPartsExtension, PartsThatArriveFirstAreTakenOnceAsBytes) {
  std::vector<guint8> picture(1 << 20);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = guint8(i * 131 + 7);
  send_parts(8, picture);
  // The page's next script runs after the message: both reach the web process in order.
  EXPECT_EQ(take(8), "[1048576,7,138,13]");
  const std::string checked = run(
      "const parts = window.__kobaroTakeAnswerParts(8);"
      "return parts instanceof Promise ? 'taken once' : 'taken twice';");
  EXPECT_EQ(checked, "\"taken once\"");
}

TEST_F(AnswerPartsExtension, ATakeThatComesFirstIsFulfilledByTheMessage) {
  EXPECT_EQ(run("window.__got = null;"
                "const parts = window.__kobaroTakeAnswerParts(7);"
                "parts.then((bytes) => { window.__got = bytes; });"
                "return parts instanceof Promise;"),
            "true");
  send_parts(7, {1, 2, 3, 255});
  std::string got;
  ASSERT_TRUE(spin_until([&] {
    got = run("return window.__got instanceof Uint8Array ? Array.from(window.__got) : null;");
    return got != "null";
  }));
  EXPECT_EQ(got, "[1,2,3,255]");
  // Another message of another number leaves that promise alone.
  send_parts(9, {4});
  EXPECT_EQ(take(9), "[1,4]");
}

TEST_F(AnswerPartsExtension, UnclaimedPartsAreBoundedAndGoWithTheDocument) {
  for (int number = 100; number < 133; ++number) send_parts(guint64(number), {guint8(number)});
  EXPECT_EQ(take(100), "\"waiting\"") << "the oldest of 33 unclaimed is dropped";
  EXPECT_EQ(take(101), "[1,101]");
  EXPECT_EQ(take(132), "[1,132]");

  send_parts(200, {2});
  EXPECT_EQ(run("return typeof window.__kobaroTakeAnswerParts;"), "\"function\"");
  load_page();
  EXPECT_EQ(take(200), "\"waiting\"") << "a new document starts with nothing waiting";
  send_parts(201, {3});
  EXPECT_EQ(take(201), "[1,3]");
}

// What giving freed memory back saves is measured by the benchmarks (the picture maker's memory);
// here: every document gets the function, and calling it is harmless at any time.
TEST_F(AnswerPartsExtension, EveryDocumentCanHandFreedMemoryBack) {
  const std::string call = "window." + std::string(kGiveBackMemoryFunction) + "();";
  EXPECT_EQ(run("const before = typeof window." + std::string(kGiveBackMemoryFunction) + ";" +
                "const canvas = document.createElement('canvas'); canvas.width = 2500; canvas.height = 1686;" +
                "canvas.getContext('2d').fillRect(0, 0, 2500, 1686); canvas.width = 0;" + call + call +
                "return [before, typeof " + call.substr(0, call.size() - 3) + "];"),
            "[\"function\",\"function\"]");
  load_page();
  EXPECT_EQ(run("return typeof window." + std::string(kGiveBackMemoryFunction) + ";"), "\"function\"");
}

}  // namespace
}  // namespace kobaro
