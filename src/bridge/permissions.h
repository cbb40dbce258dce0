#pragma once

#include <string_view>

namespace kobaro {

// The shell's own facilities are addressed as "{facility}:{operation}" (for example
// "dialog:save" or "core:window:set_size"). The page is granted none of them: it reaches native
// code only through the application's own commands, which need no grant.
bool is_facility_call(std::string_view name);
bool is_granted(std::string_view facility_call);

}  // namespace kobaro
