/*
 * Feeds the first embedded icon through a PNG loader and hands the decoded picture to the window;
 * with an empty table or bytes that do not decode, the window keeps its current icon.
 */
#include "shell/gtk/window_icon.h"

#include "assets/embedded_file.h"

namespace kobaro {

extern const EmbeddedFileTable kIconFiles;

void set_window_icon(GtkWindow* window) {
  if (kIconFiles.count == 0) return;
  const EmbeddedFile& icon = kIconFiles.entries[0];
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, icon.data, icon.size, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_icon(window, pixbuf);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace kobaro
