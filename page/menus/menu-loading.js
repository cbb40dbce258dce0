// Section 6's "この登録を編集に読み込む": a registered set of six goes back into the editor with the
// six pictures LINE holds, so that a changed phone number or link needs only the change and a new
// registration. A menu at LINE cannot be changed, so the editor is changed only when it would
// build exactly the six bodies LINE holds; otherwise nothing changes and the log says why.

import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { formatError, log, setActionStatus } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { rememberLoadedSet } from '../base/loaded-set.js';
import { showChosenName } from '../base/file-picker.js';
import { takePicture, validateImageFile } from '../pictures/pictures.js';
import { markKept } from '../base/state.js';
import { applyConfig, mayReplaceEdits } from '../settings/settings.js';
import { formatLocalTime } from './menu-groups.js';
import { checkRebuilt, completeConfig, configFromLineMenus, snapshotFileName } from './registration-reading.js';

const EXTENSIONS = { 'image/png': 'png', 'image/jpeg': 'jpg' };

// The settings the registration kept, when they build LINE's six bodies; null when there are none.
async function keptSettings(stamp, lineMenus) {
  const fileName = snapshotFileName(stamp);
  const text = await bridgeInvoke('read_output_file', { filename: fileName });
  if (text === null) return null;
  try {
    const config = completeConfig(JSON.parse(text));
    checkRebuilt(config, lineMenus, stamp);
    return config;
  } catch (error) {
    log(`${fileName} はLINEの登録内容と一致しないため使いません（${formatError(error)}）。LINEのリッチメニューから読み込みます。`);
    return null;
  }
}

// The settings of the set, from what the registration kept or else from LINE's objects; throws
// the refusal that names the status and the box.
async function settingsOf(stamp, lineMenus) {
  const kept = await keptSettings(stamp, lineMenus);
  if (kept) return kept;
  const config = completeConfig(configFromLineMenus(lineMenus));
  checkRebuilt(config, lineMenus, stamp);
  return config;
}

// The whole picture as LINE holds it, as a file of the name the card shows, with what decoding
// it gave: the native side decodes the six two at a time, where the page would decode them one
// after another.
async function downloadPicture(token, number, richMenuId) {
  const { imageBytes, contentType, decodedSize, decodeError } = await bridgeInvoke('download_rich_menu_image', {
    token,
    richMenuId,
    decoded: true,
  });
  const extension = EXTENSIONS[contentType];
  if (!extension) throw new Error(`ステータス${number}の画像がJPGでもPNGでもありません: ${contentType}`);
  const file = new File([imageBytes], `status-${number}-${richMenuId}.${extension}`, { type: contentType });
  const readSize = async () => {
    if (!decodedSize) throw new Error(decodeError);
    return decodedSize;
  };
  return { file, readSize };
}

// Each picture is checked as soon as it is here, while the others are still on their way, by
// the same rules and texts as a chosen file; the check changes nothing, so a later failed
// download still leaves the editor as it was.
async function downloadAndCheck(token, index, richMenuId) {
  const { file, readSize } = await downloadPicture(token, index + 1, richMenuId);
  const checking = validateImageFile(index, file, readSize);
  // Its outcome, a failure too, is shown when the picture is taken.
  checking.catch(() => {});
  return { file, checking };
}

// The card's file input names the file as if the user had chosen it.
function showChosen(index, file) {
  const input = document.querySelector(`#imageList [data-image="${index}"]`);
  const transfer = new DataTransfer();
  transfer.items.add(file);
  input.files = transfer.files;
  showChosenName(input);
}

// set: {time, menus} of a complete registration, status 1 first, as LINE listed them; relist
// lists the menus again once the set is retired; pictureUrlOf(richMenuId) promises the small
// picture of a menu that its card shows.
export async function loadRegistration(stamp, { time, menus }, relist, pictureUrlOf) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  if (!mayReplaceEdits()) return;
  const shownTime = formatLocalTime(time);
  log(`${shownTime} の登録を読み込んでいます...`);
  const config = await settingsOf(stamp, menus);
  // All six pictures first: a failed download leaves the editor as it was.
  const pictures = await Promise.all(menus.map((menu, index) => downloadAndCheck(token, index, menu.richMenuId)));

  applyConfig(config);
  pictures.forEach(({ file }, index) => showChosen(index, file));
  await Promise.all(
    pictures.map(({ file, checking }, index) =>
      takePicture(index, file, { checking, pictureUrl: pictureUrlOf(menus[index].richMenuId) }),
    ),
  );
  markKept();
  rememberLoadedSet({ stamp, time: shownTime, ids: menus.map((menu) => menu.richMenuId), menus, relist });
  setActionStatus(
    `${shownTime} の登録から設定と画像6枚を読み込みました。LINEのリッチメニューは変更できないため、登録すると新しいリッチメニューが6件作成されます。`,
    'ok',
  );
  log(`${shownTime} の登録を読み込みました。`);
}
