// What the editor, the pre-check and the settings ask of the picture maker. The maker loads with
// its first opening; until then no picture was made, so nothing is out of date and no photo is
// held, and every hook does nothing.

let maker = null;

export function pictureMakerLoaded(module) {
  maker = module;
}

export const pictureMakerHooks = {
  // Marks the cards whose made picture no longer matches what it was drawn from.
  showStaleness: () => maker?.showStaleness(),
  // Throws the pre-check's stop for a status whose made picture is out of date.
  checkCurrent: (index) => maker?.checkCurrent(index),
  // A loaded settings file asks for the background photo again.
  forgetPhoto: () => maker?.forgetPhoto(),
};
