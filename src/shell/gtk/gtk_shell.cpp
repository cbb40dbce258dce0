// The GTK and WebKitGTK backend of the shell: one window with one web view that shows the
// embedded page and reaches native code only through the command bridge.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "common/program_files.h"
#include "shell/answer_parts_channel.h"
#include "shell/bridge_script.h"
#include "shell/gtk/gtk_platform.h"
#include "shell/gtk/page_fonts.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/window_icon.h"
#include "shell/shell.h"

namespace kobaro {
namespace {

struct MainWindow {
  const ShellConfig* config = nullptr;
  WebKitWebView* view = nullptr;
  // Once the start page has committed, the view never navigates again: not away, not to another
  // page of its own, and no frame inside it. A reload would also throw away the user's edits.
  bool page_committed = false;
};

void post_to_ui(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool is_page_uri(std::string_view uri) { return uri.rfind(kPageOrigin, 0) == 0; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(data)->page_committed = true;
  // Decoding the 1024 px icon and handing it to the window system takes a few hundred
  // milliseconds; done once the page is up, it no longer delays the first view of the page.
  if (event == WEBKIT_LOAD_FINISHED) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(window) && !gtk_window_get_icon(GTK_WINDOW(window))) {
      set_window_icon(GTK_WINDOW(window));
    }
  }
}

// Keeps the web view on the start page of its own origin: nothing else may be shown in it, in
// the main frame or a sub-frame, and the page opens no windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto* window = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_page_uri(uri) && !window->page_committed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<MainWindow*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* window = static_cast<MainWindow*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, window->config->application_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

WebKitSettings* locked_down_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  // A form page gains nothing from accelerated compositing; without it the window shows the
  // page sooner and the web process needs a quarter less memory (measured under Xvfb).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// The web process loads every module in the folder it is given, so the extension has a folder of
// its own. Without it the page still works: answers then carry their parts in the scheme answer.
void use_answer_parts_extension(WebKitWebContext* context) {
  std::string error;
  const std::optional<std::string> executable = running_executable(error);
  if (!executable) return;
  for (const std::string& folder : program_file_locations(*executable, kAnswerPartsExtensionFolder)) {
    if (g_file_test((folder + "/" + kAnswerPartsExtensionFile).c_str(), G_FILE_TEST_IS_REGULAR)) {
      webkit_web_context_set_web_extensions_directory(context, folder.c_str());
      return;
    }
  }
}

// Ctrl+Q quits, as the platform's usual application menu would let the user do.
void install_quit_accelerator(GtkWidget* window) {
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  GClosure* quit = g_cclosure_new_swap(G_CALLBACK(gtk_widget_destroy), window, nullptr);
  gtk_accel_group_connect(accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, quit);
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  g_object_unref(accelerators);
}

}  // namespace

std::optional<std::string> run_shell(const ShellConfig& config) {
  use_page_font_configuration();
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  g_set_application_name(config.application_name.c_str());

  // Each command keeps nothing between calls, and nor does the view: no cache or storage on disk.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  use_answer_parts_extension(context);

  // The window lives until the process ends, so these do too.
  static MainWindow window_state;
  window_state.config = &config;
  auto* platform = new GtkPlatform(config.save_dialog_answer);
  auto* pool = new WorkerPool();
  auto* dispatcher = new Dispatcher(CommandContext{config.http, platform}, *pool, &post_to_ui);
  auto* scheme = new PageScheme{config.page_files, dispatcher, nullptr};
  register_page_scheme(context, scheme);

  if (config.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                     &window_state);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(kBridgeScript);
  WebKitUserScript* bridge = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = locked_down_settings();
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", config.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (!view_widget) return std::string("cannot create the web view");
  auto* view = WEBKIT_WEB_VIEW(view_widget);
  window_state.view = view;
  scheme->view = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window_state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window_state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return std::string("cannot create the main window");
  gtk_widget_set_name(window, config.window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), config.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.window.width, config.window.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.window.resizable);
  GdkGeometry limits{};
  limits.min_width = config.window.min_width;
  limits.min_height = config.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  install_quit_accelerator(window);
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  const std::string start = std::string(kPageOrigin) + config.window.start_page;
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(view_widget);
  gtk_main();
  return std::nullopt;
}

}  // namespace kobaro
