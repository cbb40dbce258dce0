#include "bridge/permissions.h"

#include <array>

namespace kobaro {
namespace {

// The catalogue of facilities compiled into the shell.
constexpr std::array<std::string_view, 3> kFacilities{"core", "dialog", "opener"};

}  // namespace

bool is_facility_call(std::string_view name) {
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view facility = name.substr(0, colon);
  for (const auto known : kFacilities) {
    if (facility == known) return true;
  }
  return false;
}

bool is_granted(std::string_view) {
  // The grants are empty for every window.
  return false;
}

}  // namespace kobaro
