// Opens the picture maker, loading it on first use, and lends it what it works with: the bridge,
// the editor's template and effective actions, the design in the editing state and the picture
// cards. The phrase parser that wraps the labels comes with it, before anything is drawn.

import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { actionsForMenu } from '../editor/editor.js';
import { els } from '../base/elements.js';
import { readChatBarText, utcTimestamp } from '../base/form.js';
import { pictureMakerLoaded } from '../base/picture-maker-hooks.js';
import { cardOf, usePicture } from '../pictures/pictures.js';
import { noteEdit, state } from '../base/state.js';

const host = {
  invoke: (command, args) => (bridgeInvoke ? bridgeInvoke(command, args) : Promise.reject(new Error(BRIDGE_MISSING))),
  templateKey: () => els.templateSelect.value,
  actionsFor: actionsForMenu,
  style: () => state.pictureStyle,
  setStyle: (style) => {
    state.pictureStyle = style;
    noteEdit();
  },
  fileOf: (index) => state.files[index],
  usePicture,
  cardOf,
  timestamp: utcTimestamp,
  chatBarText: readChatBarText,
};

export async function openPictureMaker() {
  const [maker, dialog] = await Promise.all([
    import('./picture-maker.js'),
    import('./picture-maker-dialog.js'),
    import('./phrase-breaks.js').then((breaks) => breaks.loadPhraseParser()),
  ]);
  pictureMakerLoaded(maker);
  dialog.openPictureMaker(host, Number(els.previewImageSelect.value) || 0);
}
