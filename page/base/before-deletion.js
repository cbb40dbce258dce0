// What every deletion of menus waits for first: app.js sets it to keeping the menus' statistics
// in a file (their folder sits above every flow that deletes), so a deleted menu's figures are not
// lost with it.

let keep = async () => true;

export function setBeforeDeletion(run) {
  keep = run;
}

// menus: LINE's objects of the menus about to go (their areas name the boxes of the figures).
// Resolves true to go ahead, false when the user chose to keep them.
export function beforeDeletion(token, menus) {
  return keep(token, menus);
}
