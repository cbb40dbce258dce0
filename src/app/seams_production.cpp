#include "app/seams.h"

namespace kobaro {

// The shipped binary has fixed hosts, the built-in roots and no automation.
Seams load_seams() { return {}; }

}  // namespace kobaro
