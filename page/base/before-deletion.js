// What every deletion of menus waits for first: app.js sets the steps (keeping the menus'
// statistics in a file, then taking the menus off the owner's phone), whose folders sit above
// every flow that deletes, so that a deleted menu's figures are not lost with it and no menu goes
// from under a phone that shows it.

let steps = [];

// Each step is run(token, menus), resolving true to go on; a step that throws stops the deletion.
export function setBeforeDeletion(...runs) {
  steps = runs;
}

// menus: LINE's objects of the menus about to go (their areas name the boxes of the figures).
// Resolves true to go ahead, false when the user chose to keep them.
export async function beforeDeletion(token, menus) {
  for (const step of steps) {
    if (!(await step(token, menus))) return false;
  }
  return true;
}
