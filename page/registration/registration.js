// The pre-check and the registration of the six menus, with the journal that keeps the ids of a
// run that stops or dies.

import { MAX_LABEL_UNITS, createRichMenuBody, shortenedLabelBoxes } from '../core.js';
import { BRIDGE_MISSING, appCreateRichMenu, appUploadRichMenuImage, bridgeInvoke } from '../base/bridge.js';
import { actionsForMenu, collectActions } from '../editor/editor.js';
import { els } from '../base/elements.js';
import { setBodiesExportEnabled, writeJson } from './exports.js';
import { clearLog, failureText, formatError, log, setActionStatus, setRegisterReady } from '../base/feedback.js';
import { TOKEN_MISSING, readChatBarText, readToken, registrationTimestamp, utcTimestamp } from '../base/form.js';
import { announceMenusChanged } from '../base/menu-changes.js';
import { placeAfter, showResult } from '../base/result-lines.js';
import { followRegistration } from './ids-export.js';
import { createJournal, recoverJournals } from './journal.js';
import { offerTrying } from './registered-trial.js';
import { LineAnswerError } from '../model/line-answers.js';
import { menuOfBody, preCheckAtLine, validateBodiesAtLine } from './line-validation.js';
import { pictureMakerHooks } from '../base/picture-maker-hooks.js';
import { validateImageFile } from '../pictures/pictures.js';
import { menuName, snapshotFileName } from '../menus/registration-reading.js';
import { createConfig } from '../settings/settings.js';
import { STATUS_COUNT, editsSoFar, markKept, state } from '../base/state.js';

const STOPPED = '登録が途中で停止しました。現在使用中のIDは変更しないでください。';
// The pre-check passes without a token; this says so before the registration stops for it.
const TOKEN_NEEDED_TO_REGISTER = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';

function buildMenuBody(statusIndex, name) {
  return createRichMenuBody({
    templateKey: els.templateSelect.value,
    actions: actionsForMenu(statusIndex),
    name,
    chatBarText: readChatBarText(),
  });
}

// One registration at a time: a second run over the same lists, or a pre-check
// clearing the log and re-enabling the register button under a running
// registration, would mix two runs into one set of files.
let registrationRunning = false;
// Settles the journals of runs that died; a registration waits for it.
let journalRecovery = Promise.resolve();
let registrationsStarted = 0;
// Whether the last run went as far as creating menus, so that what LINE holds may have changed.
let lastRunCreated = false;

// The six bodies as a run started at `timestamp` would create them.
function bodiesFor(timestamp) {
  return Array.from({ length: STATUS_COUNT }, (_, index) => buildMenuBody(index, menuName(timestamp, index + 1)));
}

function lineCheckOf(token, bodies) {
  return { invoke: bridgeInvoke, token, bodies, templateKey: els.templateSelect.value, describeError: formatError };
}

export async function validateAll({ requireToken = true } = {}) {
  if (requireToken && readToken() === '') throw new Error(TOKEN_MISSING);
  const descriptions = [];
  for (let index = 0; index < STATUS_COUNT; index += 1) {
    const description = await validateImageFile(index, state.files[index]);
    state.fileMeta[index] = description;
    pictureMakerHooks.checkCurrent(index);
    descriptions.push(description);
    buildMenuBody(index, `validation-${index + 1}`);
  }
  return descriptions;
}

// The pre-check's notice of the labels LINE gets shortened, naming each box and where the cut
// happens; empty when every label fits. The build still passes: the cut is the model's rule.
function shortenedLabelsNotice() {
  const actionsOfStatuses = Array.from({ length: STATUS_COUNT }, (_, index) => actionsForMenu(index));
  const shortened = shortenedLabelBoxes(els.templateSelect.value, actionsOfStatuses);
  if (shortened.length === 0) return '';
  const named = shortened.map(({ box, statuses }) =>
    statuses.length === STATUS_COUNT ? `${box}（全6種類）` : `${box}（${statuses.map((n) => `ステータス${n}`).join('・')}）`,
  );
  return `お知らせ: 次のボックスのラベルは${MAX_LABEL_UNITS}文字を超えるため、LINEには先頭の${MAX_LABEL_UNITS}文字だけが送られます: ${named.join('、')}`;
}

export async function runPreCheck() {
  if (registrationRunning) return;
  const registrationsBefore = registrationsStarted;
  clearLog();
  setRegisterReady(false);
  collectActions();
  let failure = null;
  let lineCheck = '';
  try {
    await validateAll({ requireToken: false });
    // Without a token the pre-check stays on this computer.
    const token = readToken();
    if (token && bridgeInvoke) lineCheck = await preCheckAtLine(lineCheckOf(token, bodiesFor(utcTimestamp())));
  } catch (error) {
    failure = error;
  }
  // A registration that began while the pictures were decoded owns the log now.
  if (registrationsStarted !== registrationsBefore) return;
  if (failure) {
    log(failureText(failure));
    return;
  }
  log('事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。');
  const shortened = shortenedLabelsNotice();
  if (shortened) log(shortened);
  if (lineCheck) log(lineCheck);
  else if (readToken() === '') log(TOKEN_NEEDED_TO_REGISTER);
  setRegisterReady(true);
}

// Template, actions and chat bar text are read afresh for each status, and the
// picture at its upload, so an edit made during the run counts from the next status.
async function registerStatus(number, token, timestamp, description, journal) {
  const index = number - 1;
  const name = menuName(timestamp, number);
  const body = buildMenuBody(index, name);
  state.bodies.push({ number, body });
  log(`Creating ${name}...`);
  const { richMenuId } = await appCreateRichMenu(token, body).catch((error) => {
    // LINE's text stays the log's line; the advice may name this status's box.
    const answer = formatError(error);
    throw new LineAnswerError(answer, answer, menuOfBody(number, els.templateSelect.value, body));
  });
  const record = {
    number,
    name,
    richMenuId,
    imageName: state.files[index]?.name ?? '',
    template: els.templateSelect.value,
    uploadStatus: 'created',
    createdAt: new Date().toISOString(),
  };
  state.ids.push(record);
  await journal.save(state.ids);
  log(`Created id: ${richMenuId}`);
  log(`Uploading image ${number}...`);
  await appUploadRichMenuImage(token, richMenuId, state.files[index], description.mime);
  record.uploadStatus = 'ready';
  await journal.save(state.ids);
  log(`Created ${number}: ${richMenuId}`);
}

// What a registration says last, in the status line and beside "②LINEに登録".
function reportRegistration(statusText, look = '', resultText = statusText) {
  setActionStatus(statusText, look);
  showResult('registration', placeAfter(els.registerButton.closest('.registration-flow')), resultText, look);
}

// The menus created so far stay at LINE; their ids must not be lost. The
// journal goes only once the FAILED file holds them; if that cannot be
// written, the next start makes the FAILED file from the journal.
async function stopRegistration(timestamp, journal, error) {
  const failedFileName = `richmenu-ids-FAILED-${timestamp}.json`;
  setBodiesExportEnabled(state.bodies.length > 0);
  followRegistration({ stopped: true });
  if (state.ids.length > 0) {
    try {
      const path = await writeJson(failedFileName, state.ids, false);
      log(`途中まで作成されたIDを保存しました: ${path}`);
      await journal.remove();
    } catch {
      // The ids are still in the log and the journal; nothing more to say here.
    }
  }
  reportRegistration(STOPPED, 'error', `${STOPPED}\n${failureText(error)}`);
  log('注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。');
  const cleanup = await import('./stopped-cleanup.js');
  if (state.ids.length > 0) cleanup.offerCleanup(failedFileName, state.ids);
  // No creation answer arrived, yet LINE may have made the menu: the settings kept before the
  // first creation stand for the run. Not waited for, so that the run's failure is logged at once.
  else cleanup.offerCleanupWithoutRecords(snapshotFileName(timestamp));
}

export async function registerAll() {
  registrationRunning = true;
  registrationsStarted += 1;
  lastRunCreated = false;
  // Set once the failure path has told of the stop itself.
  let stoppedMidRun = false;
  try {
    clearLog();
    setRegisterReady(false);
    reportRegistration('Registering rich menus...');
    if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
    const descriptions = await validateAll();

    const token = readToken();
    // A journal left by an earlier run is settled before this run starts its own.
    await journalRecovery;
    const timestamp = registrationTimestamp();
    await validateBodiesAtLine(lineCheckOf(token, bodiesFor(timestamp)));
    // The settings of every registration are kept, so that the set can be read back for editing.
    const editsKept = editsSoFar();
    await writeJson(snapshotFileName(timestamp), createConfig(), false);
    const journal = createJournal(bridgeInvoke, timestamp);
    state.ids = [];
    state.bodies = [];
    lastRunCreated = true;
    followRegistration({ stopped: false });
    try {
      for (let number = 1; number <= STATUS_COUNT; number += 1) {
        await registerStatus(number, token, timestamp, descriptions[number - 1], journal);
      }
    } catch (error) {
      stoppedMidRun = true;
      await stopRegistration(timestamp, journal, error);
      throw error;
    }

    // Six menus exist at LINE now: their ids stay exportable even if the
    // automatic save below fails.
    setBodiesExportEnabled(true);
    followRegistration({ stopped: false });
    // The settings they were made from are kept beside them, as a settings file would keep them.
    markKept(editsKept);
    const historyPath = await writeJson(`richmenu-ids-${timestamp}.json`, state.ids, false);
    const latestPath = await writeJson('richmenu-ids-latest.json', state.ids, false);
    reportRegistration('6種類の登録が完了し、世代別IDを保存しました。', 'ok');
    log(`履歴保存: ${historyPath}`);
    log(`最新版: ${latestPath}`);
    // A journal that outlives this (a failed removal) matches the history file and
    // is dropped at the next start without a FAILED file.
    await journal.remove().catch(() => {});
    log('既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。');
    // A set read back from section 6 and now registered anew may be retired.
    (await import('./registration-retire.js')).offerRetiring();
    // The store service goes on with the set before until the owner says it has these ids.
    const ids = state.ids.map(({ richMenuId }) => richMenuId);
    (await import('../menus/store-service-mark.js')).offerMarkingLoaded(timestamp, ids);
    // Seen on the owner's phone before the store service gets the ids.
    offerTrying(timestamp, ids);
  } catch (error) {
    // A run that stopped anywhere else leaves nothing going on: the status line says why instead
    // of "Registering rich menus...".
    if (!stoppedMidRun) reportRegistration(failureText(error), 'error');
    throw error;
  } finally {
    registrationRunning = false;
  }
}

export async function runRegistration() {
  if (registrationRunning) return;
  try {
    await registerAll();
  } catch (error) {
    log(failureText(error));
  }
  // Told once the log is complete, so that a list fetched again says its own failure last.
  if (lastRunCreated) announceMenusChanged();
}

// The ids of menus a run created before it died are in the FAILED file made
// from its journal; each such file is named in the registration log.
async function recoverLeftRegistrations() {
  if (!bridgeInvoke) return;
  try {
    const leftRuns = await recoverJournals(bridgeInvoke);
    for (const left of leftRuns) {
      log(`前回の登録が途中で終了していたため、作成済みIDを保存しました: ${left.path}`);
    }
    if (leftRuns.length > 0) {
      // The menus of a run that died are at LINE like those of a stopped run: offer the same clean-up.
      const { offerCleanup } = await import('./stopped-cleanup.js');
      for (const left of leftRuns) offerCleanup(left.fileName, left.records);
    }
  } catch (error) {
    log(`前回の登録の記録を確認できませんでした: ${formatError(error)}`);
  }
}

// Started once with the page; a registration waits for it.
export function startRecoveringLeftRegistrations() {
  journalRecovery = recoverLeftRegistrations();
}
