#pragma once

namespace kobaro {

// Points fontconfig, in this process and in the web processes it starts, at the application's own
// configuration (fonts.conf beside the program, or in the package's library folder), which names
// the page's families of other platforms after a face this machine has. That configuration builds
// on the system's, or on the one FONTCONFIG_FILE names when the user has set it (then a copy of it
// built on the user's is kept in the user's runtime folder). Must run before GTK or WebKit first
// looks at a font. Without the file everything works as before, only the page's first layout
// takes longer.
void use_page_font_configuration();

}  // namespace kobaro
