// What the tool has done to the menus at LINE, told to the parts of the page that show or offer
// them: the ids export stops offering a deleted menu's id, and section 6 fetches its list again.
// The part that made the change needs to know none of them.

const changes = new EventTarget();
const deletedIds = new Set();

// One menu is gone at LINE, deleted by this tool.
export function announceDeleted(richMenuId) {
  deletedIds.add(richMenuId);
  changes.dispatchEvent(new Event('deleted'));
}

export function wasDeleted(richMenuId) {
  return deletedIds.has(richMenuId);
}

// How many menus this tool has deleted so far: a run compares it before and after.
export function deletedCount() {
  return deletedIds.size;
}

export function onDeleted(listener) {
  changes.addEventListener('deleted', () => listener());
}

// A registration or a deletion has ended, and what LINE holds has changed with it.
export function announceMenusChanged() {
  changes.dispatchEvent(new Event('changed'));
}

export function onMenusChanged(listener) {
  changes.addEventListener('changed', () => listener());
}
