// The owner's word that the store service has loaded a registration's ids. Until it is given,
// section 6 guards the set before the newest, which the store service goes on using; once given,
// the newest set is the one in use. Kept as a file in the output folder, since the web view keeps
// nothing between runs of the tool. Offered in section 5 after a registration, and in section 6
// on the newest set.

import { toJsonText } from '../core.js';
import { bridgeInvoke } from '../base/bridge.js';
import { els } from '../base/elements.js';
import { formatError, log } from '../base/feedback.js';
import { LOADED_FILE_NAME, formatLocalTime, registrationTime } from './menu-groups.js';

export const MARK_LOADED_TEXT = 'コバロに読み込み済みにする';
const HINT = 'コバロで新しいIDを読み込んで保存したら押してください。押すまでは、以前の登録を削除する前に確認します。';

const listeners = [];

// `listener` runs after every mark, so that what shows the marks can show them afresh.
export function onMarkedLoaded(listener) {
  listeners.push(listener);
}

const shownTime = (stamp) => formatLocalTime(registrationTime(stamp));

function markedNote(stamp) {
  return `${shownTime(stamp)} の登録をコバロで使用中として記録しました。`;
}

// Section 5's place for the control: under the ids export and its instructions.
function sectionFivePlace() {
  let place = document.getElementById('storeServiceMark');
  if (!place) {
    place = document.createElement('div');
    place.id = 'storeServiceMark';
    place.className = 'store-service-mark';
    els.downloadIdsButton.closest('.export-step').append(place);
  }
  return place;
}

function note(text) {
  const line = document.createElement('p');
  line.textContent = text;
  return line;
}

// Records that the store service has loaded the ids of the registration of `stamp`.
export async function markLoaded(stamp, ids) {
  // Offered only after a registration or a listing, both of which need the bridge.
  const contents = toJsonText({ registration: stamp, richMenuIds: ids });
  await bridgeInvoke('write_output_file', { filename: LOADED_FILE_NAME, contents });
  const place = document.getElementById('storeServiceMark');
  if (place?.dataset.registration === stamp) place.replaceChildren(note(markedNote(stamp)));
  for (const listener of listeners) listener();
}

// Called when a registration has completed: its ids go to the store service next.
export function offerMarkingLoaded(stamp, ids) {
  const place = sectionFivePlace();
  place.dataset.registration = stamp;
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = MARK_LOADED_TEXT;
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await markLoaded(stamp, ids);
    } catch (error) {
      log(formatError(error));
      button.disabled = false;
    }
  });
  place.replaceChildren(button, note(HINT));
}
