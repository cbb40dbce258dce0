// Section 6: the registered menus grouped by registration, with their pictures and the marks that
// warn before deleting a menu the shop still uses. Loaded the first time the section is used.

import { BRIDGE_MISSING, appListRichMenus, bridgeInvoke } from '../base/bridge.js';
import { element } from '../base/elements.js';
import { failureText, log } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { onMenusChanged } from '../base/menu-changes.js';
import { placeAfter, showResult } from '../base/result-lines.js';
import { deleteMenusAfterAsking, readSavedRecords } from './menu-deletion.js';
import { formatLocalTime, groupMenus, inUseWarning, markSources, marksOf, storeServiceQuestion } from './menu-groups.js';
import { createPictureLoader } from './menu-pictures.js';
import { sixStatusMenus } from './registration-reading.js';
import { MARK_LOADED_TEXT, markLoaded, onMarkedLoaded } from './store-service-mark.js';
import { trialChooser } from '../trial/trial-chooser.js';

const OTHERS_TITLE = 'その他のリッチメニュー';
const NO_MARKS = {
  inUse: new Set(),
  mayBeInUse: new Set(),
  unconfirmed: new Set(),
  defaultId: null,
  stopped: new Set(),
  unrecorded: new Set(),
};

const menuList = document.getElementById('menuList');
const deleteButton = document.getElementById('deleteMenusButton');
// The picture boxes are 96 CSS pixels wide (styles.css): the native side shrinks each picture to
// that many of the screen's pixels, so that twenty 1 MiB pictures never reach the page.
const PICTURE_BOX_WIDTH = 96;
const pictures = createPictureLoader((richMenuId) =>
  bridgeInvoke('download_rich_menu_image', {
    token: readToken(),
    richMenuId,
    thumbnailWidth: Math.ceil(PICTURE_BOX_WIDTH * (window.devicePixelRatio || 1)),
  }),
);
// What the rows on screen were marked with, and LINE's list they show, for the confirmation of a
// deletion.
let shownMarks = NO_MARKS;
let shownMenus = [];
// The complete registrations on screen, by timestamp: {time, menus} with status 1 first.
let shownSets = new Map();

function menuRow(menu, marks) {
  const id = String(menu?.richMenuId ?? '');
  const row = element('label', 'menu-item');
  const box = element('input');
  box.type = 'checkbox';
  box.value = id;
  const picture = pictures.placeholder(id);
  const text = element('span');
  text.append(element('strong', '', String(menu?.name ?? '')));
  for (const mark of marksOf(id, marks)) text.append(element('span', 'menu-mark', mark));
  text.append(element('br'), id);
  row.append(box, picture, text);
  return row;
}

const groupTitle = (group) => (group.time ? `${formatLocalTime(group.time)} の登録` : OTHERS_TITLE);

function groupHead(group) {
  const head = element('label', 'menu-group-head');
  const tick = element('input');
  tick.type = 'checkbox';
  tick.dataset.groupTick = '';
  head.append(tick, element('span', 'menu-group-title', groupTitle(group)), element('span', 'menu-group-count', `${group.menus.length}件`));
  return head;
}

// A complete registration can be read back into the editor, to register it changed as a new set.
function loadButton(stamp) {
  const button = element('button', 'menu-group-load', 'この登録を編集に読み込む');
  button.type = 'button';
  button.dataset.loadRegistration = stamp;
  return button;
}

// The set's statistics, in a view of their own that app.js opens (see onStatsAsked).
function statsButton(stamp) {
  const button = element('button', 'menu-group-stats', 'タップ数を見る');
  button.type = 'button';
  button.dataset.showStats = stamp;
  return button;
}

// The newest set, until the owner says the store service has loaded it.
function markLoadedButton(stamp) {
  const button = element('button', 'menu-group-mark-loaded', MARK_LOADED_TEXT);
  button.type = 'button';
  button.dataset.markLoaded = stamp;
  return button;
}

function groupSection(group, marks) {
  const section = element('div', 'menu-group');
  section.dataset.menuGroup = group.stamp ?? 'others';
  section.append(groupHead(group));
  const six = group.stamp ? sixStatusMenus(group.menus) : null;
  if (six) {
    shownSets.set(group.stamp, { time: group.time, title: groupTitle(group), menus: six });
    const set = { stamp: group.stamp, title: groupTitle(group), ids: six.map((menu) => menu.richMenuId) };
    section.append(loadButton(group.stamp), statsButton(group.stamp), trialChooser(set));
  }
  if (group.stamp && group.menus.some((menu) => marks.unconfirmed.has(menu?.richMenuId))) {
    section.append(markLoadedButton(group.stamp));
  }
  section.append(...group.menus.map((menu) => menuRow(menu, marks)));
  return section;
}

let loading = false;
// Opens the statistics of a set: (set, sets) with the set asked for and every complete set shown.
let statsAsked = () => {};

export function onStatsAsked(callback) {
  statsAsked = callback;
}

async function onMarkLoadedClick(button) {
  button.disabled = true;
  try {
    await markLoaded(button.dataset.markLoaded, [...shownMarks.unconfirmed]);
  } catch (error) {
    log(failureText(error));
    button.disabled = false;
  }
}

async function onListClick(event) {
  const marking = event.target.closest('[data-mark-loaded]');
  if (marking) {
    await onMarkLoadedClick(marking);
    return;
  }
  const stats = event.target.closest('[data-show-stats]');
  if (stats) {
    statsAsked(shownSets.get(stats.dataset.showStats), [...shownSets.values()]);
    return;
  }
  const button = event.target.closest('[data-load-registration]');
  const set = button && shownSets.get(button.dataset.loadRegistration);
  if (!set || loading) return;
  loading = true;
  try {
    const { loadRegistration } = await import('./menu-loading.js');
    // The cards show the set's pictures as small as the list's, from the copies it holds.
    await loadRegistration(button.dataset.loadRegistration, set, loadLineMenus, (richMenuId) => pictures.urlOf(richMenuId));
  } catch (error) {
    log(failureText(error));
  } finally {
    loading = false;
  }
}

// The group's tick sets every row of it; a row's tick shows in its group's as all, some or none.
function onListChange(event) {
  const group = event.target.closest('.menu-group');
  if (!group) return;
  const rows = [...group.querySelectorAll('.menu-item input[type="checkbox"]')];
  const tick = group.querySelector('[data-group-tick]');
  if (event.target === tick) {
    for (const box of rows) box.checked = tick.checked;
    return;
  }
  const ticked = rows.filter((box) => box.checked).length;
  tick.checked = ticked === rows.length;
  tick.indeterminate = ticked > 0 && ticked < rows.length;
}

// Whether a list from LINE is wanted on screen: from a fetch's start until one fails. It is
// fetched again when the marks it shows have changed, and after a registration or a deletion made
// elsewhere.
let listWanted = false;
// Only the newest fetch draws the list, so that an answer overtaken by a later change is not shown.
let fetchesStarted = 0;

function relistIfShown() {
  if (listWanted) loadLineMenus().catch((error) => log(failureText(error)));
}

// Told of every listing, with LINE's menus and the saved files of registrations, by whoever attached
// the list: section 5's clean-up follows what LINE still holds.
let onListed = () => {};

export function attachMenuList({ afterListing = onListed } = {}) {
  onListed = afterListing;
  menuList.addEventListener('change', onListChange);
  menuList.addEventListener('click', onListClick);
  onMarkedLoaded(relistIfShown);
  onMenusChanged(relistIfShown);
}

export async function loadLineMenus() {
  const fetchNumber = ++fetchesStarted;
  listWanted = true;
  try {
    await fetchAndShow(fetchNumber);
  } catch (error) {
    if (fetchNumber === fetchesStarted) listWanted = false;
    throw error;
  }
}

async function fetchAndShow(fetchNumber) {
  menuList.textContent = 'Loading...';
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const [menus, saved] = await Promise.all([appListRichMenus(token), readSavedRecords(token)]);
  if (fetchNumber !== fetchesStarted) return;
  shownMarks = markSources(menus, saved);
  shownMenus = menus;
  shownSets = new Map();
  menuList.replaceChildren(...groupMenus(menus).map((group) => groupSection(group, shownMarks)));
  pictures.fetchMissing();
  await onListed(menus, saved.files);
}

// What a deletion came to, beside its button; a failure is one line of the log too.
function showDeletionResult(text, look) {
  showResult('menu-deletion', placeAfter(deleteButton), text, look);
}

export async function deleteSelectedMenus() {
  try {
    await deleteTicked();
  } catch (error) {
    showDeletionResult(failureText(error), 'error');
    throw error;
  }
}

async function deleteTicked() {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const ids = Array.from(menuList.querySelectorAll('.menu-item input[type="checkbox"]:checked'), (box) => box.value);
  if (ids.length === 0) throw new Error('削除するリッチメニューを選択してください');
  const questions = [
    `${ids.length}件のリッチメニューを削除します。よろしいですか？`,
    storeServiceQuestion(ids, shownMarks, shownMenus),
    inUseWarning(ids, shownMarks),
  ];
  const menus = shownMenus.filter((menu) => ids.includes(menu?.richMenuId));
  if (await deleteMenusAfterAsking({ token, ids, menus, questions, relist: loadLineMenus })) {
    showDeletionResult(`${ids.length}件のリッチメニューを削除しました。`, 'ok');
  }
}
