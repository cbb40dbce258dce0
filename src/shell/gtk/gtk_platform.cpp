/*
 * Passes the documents folder lookup on to `xdg_documents_folder` and gets a save path from the
 * scripted answer or, without one, from a modal GTK dialog.
 */
#include "shell/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include <memory>

#include "commands/documents_folder.h"

namespace kobaro {

Platform::FolderLookup GtkPlatform::documents_folder() { return xdg_documents_folder(); }

Platform::SaveChoice GtkPlatform::choose_save_path(const std::string& proposed_name) {
  // An empty text counts as cancel; only an absent answer opens the dialog.
  if (scripted_answer_) {
    if (scripted_answer_->empty()) return Cancelled{};
    return std::filesystem::path(*scripted_answer_);
  }
  // Not attached to the main window, as the dialog is the application's, not the page's.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "名前を付けて保存", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  // A native dialog is no widget, so dropping this reference, not gtk_widget_destroy, frees it on
  // each return below.
  std::unique_ptr<GtkFileChooserNative, decltype(&g_object_unref)> owner(dialog, &g_object_unref);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "JSON");
  gtk_file_filter_add_pattern(filter, "*.json");
  gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter

  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) return Cancelled{};
  std::unique_ptr<char, decltype(&g_free)> filename(gtk_file_chooser_get_filename(chooser), &g_free);
  // An accepted choice can still lack a filename, when it has no local path; that is told apart
  // from a cancel.
  if (!filename) return NotLocal{"URL is not a valid path"};
  return std::filesystem::path(filename.get());
}

}  // namespace kobaro
