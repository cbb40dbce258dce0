/* An observer loaded with LD_PRELOAD into a WebKitGTK program (the application or the minimal
 * reference window), so that both are measured the same way and neither carries a hook of its
 * own. It takes hold of the program's web view when the program first loads a URI, and then:
 *
 *   - notes the wall-clock time (ms since the epoch, as the page's Date.now()) of the first
 *     animation frame in which the JavaScript condition in BENCH_READY_CONDITION holds: the
 *     first frame that shows what the condition describes. The check runs in an isolated
 *     script world, which the page itself cannot see. After the load has finished it writes
 *     {"ready": ms}.
 *   - runs scripts that arrive on its standard input, each ended by a NUL byte, as the body of
 *     an async function in the page's own world, and writes {"ok": result} or
 *     {"error": "text"} for each.
 *
 * Every answer is one line on the file descriptor in BENCH_REPLY_FD. The environment variable
 * is removed at load, so the program's web and network processes run without the observer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-unix.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#define WORLD "bench-observer"

static WebKitWebView* observed_view;
static int reply_fd = -1;
static gboolean ready_reported;
static GString* pending_script;

static void reply(const char* line) {
  if (reply_fd < 0) return;
  GString* text = g_string_new(line);
  g_string_append_c(text, '\n');
  const char* at = text->str;
  size_t left = text->len;
  while (left > 0) {
    const ssize_t written = write(reply_fd, at, left);
    if (written <= 0) break;
    at += written;
    left -= (size_t)written;
  }
  g_string_free(text, TRUE);
}

static void reply_error(const char* message) {
  GString* line = g_string_new("{\"error\":\"");
  for (const char* c = message; *c; ++c) {
    if (*c == '"' || *c == '\\') g_string_append_printf(line, "\\%c", *c);
    else if ((unsigned char)*c < 0x20) g_string_append_printf(line, "\\u%04x", *c);
    else g_string_append_c(line, *c);
  }
  g_string_append(line, "\"}");
  reply(line->str);
  g_string_free(line, TRUE);
}

/* Answers `{key: result}` for a finished script, or its error. */
static void reply_result(GObject* view, GAsyncResult* result, const char* key) {
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    reply_error(error ? error->message : "script failed");
    g_clear_error(&error);
    return;
  }
  char* json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
  char* line = g_strdup_printf("{\"%s\":%s}", key, json ? json : "null");
  reply(line);
  g_free(line);
  g_free(json);
  g_object_unref(value);
}

static void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  reply_result(view, result, "ok");
}

static void on_ready_known(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  reply_result(view, result, "ready");
}

static void run_script(const char* body) {
  webkit_web_view_call_async_javascript_function(observed_view, body, -1, NULL, NULL, NULL, NULL,
                                                 on_script_done, NULL);
}

static gboolean on_input(gint fd, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return G_SOURCE_REMOVE;
  for (ssize_t i = 0; i < got; ++i) {
    if (buffer[i] != '\0') {
      g_string_append_c(pending_script, buffer[i]);
      continue;
    }
    run_script(pending_script->str);
    g_string_truncate(pending_script, 0);
  }
  return G_SOURCE_CONTINUE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED || ready_reported) return;
  ready_reported = TRUE;
  webkit_web_view_call_async_javascript_function(view, "return await globalThis.benchReady;", -1,
                                                 NULL, WORLD, NULL, NULL, on_ready_known, NULL);
}

static void observe(WebKitWebView* view) {
  observed_view = view;
  const char* condition = getenv("BENCH_READY_CONDITION");
  char* source = g_strdup_printf(
      "globalThis.benchReady = new Promise((resolve) => {"
      "  const holds = () => { try { return Boolean(%s); } catch { return false; } };"
      "  const frame = () => (holds() ? resolve(Date.now()) : requestAnimationFrame(frame));"
      "  requestAnimationFrame(frame);"
      "});",
      condition && *condition ? condition : "document.readyState !== 'loading'");
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      WORLD, NULL, NULL);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  g_free(source);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  pending_script = g_string_new(NULL);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN | G_IO_HUP, on_input, NULL);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*);
  if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!observed_view) observe(view);
  real(view, uri);
}

__attribute__((constructor)) static void start(void) {
  unsetenv("LD_PRELOAD");
  const char* fd = getenv("BENCH_REPLY_FD");
  if (fd) reply_fd = atoi(fd);
}
