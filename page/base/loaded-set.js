// The set of six the editor was last read from in section 6, kept until a registration offers to
// retire it: section 6 remembers it, section 5 takes it, and neither needs the other for that.

// {stamp, time (as shown), ids, menus (LINE's six objects), relist} of that set, relist being
// section 6's listing; null when none.
let loadedSet = null;

export function rememberLoadedSet(set) {
  loadedSet = set;
}

// The remembered set, forgotten as it is taken.
export function takeLoadedSet() {
  const set = loadedSet;
  loadedSet = null;
  return set;
}
