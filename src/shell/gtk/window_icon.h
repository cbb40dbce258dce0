#pragma once

#include <gtk/gtk.h>

namespace kobaro {

// Gives the window the application's icon, decoded from the picture built into the binary.
void set_window_icon(GtkWindow* window);

}  // namespace kobaro
