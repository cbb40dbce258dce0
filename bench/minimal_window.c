/* The references for start-up time and memory: the least a WebKitGTK program can be that shows
 * one line of a page served from a scheme of its own.
 *
 *   bench_minimal_window                      WebKit's defaults
 *   bench_minimal_window --app-settings       the application's web view settings
 *   bench_minimal_window --app-settings DIR   those, showing DIR/index.html without its scripts
 *                                             (and the files it links, such as its style sheet)
 */
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] = "<!doctype html><p id=\"line\">minimal</p>";

/* NULL means that the built-in page is served. main sets it before the load starts, and serve
   reads it on each request. */
static const char* page_folder;

/* Whatever is neither a style sheet nor a PNG goes out as HTML, so a folder page linking other
   kinds of files needs them added here. */
static const char* content_type_of(const char* name) {
  if (g_str_has_suffix(name, ".css")) return "text/css";
  if (g_str_has_suffix(name, ".png")) return "image/png";
  return "text/html";
}

/* The page's HTML with every <script …>…</script> taken out. */
static gchar* without_scripts(const gchar* html) {
  /* DOTALL lets a script span several lines, and the lazy .*? stops at the nearest closing tag.
     "<script>a</script><p>x</p><script>b</script>" thus becomes "<p>x</p>"; a greedy match would
     swallow the paragraph too. */
  GRegex* scripts = g_regex_new("<script\\b[^>]*>.*?</script>", G_REGEX_DOTALL, 0, NULL);
  gchar* stripped = g_regex_replace_literal(scripts, html, -1, 0, "", 0, NULL);
  g_regex_unref(scripts);
  return stripped;
}

static void serve_folder(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  /* The path starts with a slash: "/" becomes index.html and "/app.css" becomes app.css, relative
     to the folder. */
  const char* name = (path == NULL || strcmp(path, "/") == 0) ? "index.html" : path + 1;
  gchar* file = g_build_filename(page_folder, name, NULL);
  gchar* bytes = NULL;
  gsize length = 0;
  /* The name is tested first, so one containing ".." is refused before any file is read. On either
     failure bytes is still NULL, which leaves only the file name to free. */
  if (strstr(name, "..") != NULL || !g_file_get_contents(file, &bytes, &length, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, name);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  /* Only the index page is stripped. g_file_get_contents ends its buffer with a NUL, which lets
     the regex read it as a string; the length is then taken again because the text may have
     shrunk. */
  if (strcmp(name, "index.html") == 0) {
    gchar* stripped = without_scripts(bytes);
    g_free(bytes);
    bytes = stripped;
    length = strlen(stripped);
  }
  /* The stream now owns the bytes and releases them with g_free, so they must not be freed here. */
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type_of(name));
  g_object_unref(stream);
  g_free(file);
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  if (page_folder != NULL) {
    serve_folder(request);
    return;
  }
  /* The size leaves out the terminating NUL: 39 of the array's 40 bytes are served. The array is
     static, so the stream gets no free function. */
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

/* What the application's shell sets on its context and view (src/shell/gtk/gtk_shell.cpp). */
static GtkWidget* view_with_app_settings(void) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  /* The scheme has to be registered on the very context the view is created with; the default
     context's registration in main doesn't reach this one. */
  webkit_web_context_register_uri_scheme(context, "minimal", serve, NULL, NULL);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  /* The context can only be given at construction, hence g_object_new with properties instead of a
     setter afterwards. */
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", settings, NULL));
  g_object_unref(settings);
  return view;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  /* Read after gtk_init, which removes the options it recognises from argv. */
  const gboolean app_settings = argc > 1 && strcmp(argv[1], "--app-settings") == 0;
  if (app_settings && argc > 2) page_folder = argv[2];
  GtkWidget* view;
  if (app_settings) {
    view = view_with_app_settings();
  } else {
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "minimal", serve,
                                           NULL, NULL);
    view = webkit_web_view_new();
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 820); /* the application's size */
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* The path of this address is "/", which serve_folder maps to index.html. bench/observer.c takes
     hold of the view by replacing this very function, so loading the page by another call would
     leave it unobserved. */
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "minimal://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
