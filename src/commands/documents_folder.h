#pragma once

#include "commands/platform.h"

namespace kobaro {

// The documents folder of a freedesktop user: XDG_DOCUMENTS_DIR from user-dirs.dirs when the
// user configured one, otherwise "Documents" in the home folder. The home folder comes from
// HOME or, failing that, the user database; "unknown path" when neither knows it.
Platform::FolderLookup xdg_documents_folder();

}  // namespace kobaro
