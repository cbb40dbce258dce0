// The environment check, and the step logging it shares with the smoke test: each step says OK, or
// NG with the failure and what to do next.

import { toJsonText } from '../core.js';
import { SHELL_NAME, appListRichMenus, bridgeInvoke } from '../base/bridge.js';
import { els } from '../base/elements.js';
import { clearEnvLog, envLog, failureText } from '../base/feedback.js';
import { readToken } from '../base/form.js';
import { accountText } from '../model/line-answers.js';
import { validateImageFile } from '../pictures/pictures.js';
import { createSmokeTestImageBlob } from '../pictures/test-picture.js';

// The two Messaging API hosts, named in the next-action texts of the diagnostics.
const LINE_API_HOST = 'api.line.me';
export const LINE_DATA_HOST = 'api-data.line.me';

const APP_NAME = 'Kobaro LINE Tool';

const BRIDGE_STEP = 'アプリ本体の機能呼び出し';
const NEXT_REINSTALL = '最新版のアプリをインストールし直し、古いショートカットから起動していないか確認してください。';
export const NEXT_RESTART = 'アプリを再起動してください。再発する場合はOSを更新し、アプリをインストールし直してください。';
const NEXT_SAVE_FOLDER = 'ドキュメントフォルダの書き込み権限と、同期・セキュリティソフトの保護設定を確認してください。';
const NEXT_NETWORK = `インターネット接続、社内ネットワーク制限、ファイアウォール、ウイルス対策ソフトで ${LINE_API_HOST} / ${LINE_DATA_HOST} がブロックされていないか確認してください。`;
const NEXT_TOKEN =
  'LINE DevelopersでMessaging APIチャネルの長期チャネルアクセストークンを再確認してください。別アカウントのトークン、期限切れ、コピー漏れがないか見直してください。';
const CLEAR_LINE = 'チェック項目クリア';

export function logStepFailure(title, failure, nextAction) {
  envLog(`NG: ${title}`);
  envLog(`エラー内容: ${failureText(failure)}`);
  envLog(`次にやること: ${nextAction}`);
}

export async function runEnvStep(title, nextAction, action) {
  try {
    return await action();
  } catch (error) {
    logStepFailure(title, error, nextAction);
    throw error;
  }
}

// Step failures have logged their own "エラー内容:" line already.
export function logEnvironmentStopped(failure) {
  envLog('処理を停止しました。上のNG項目と「次にやること」を確認してください。');
  if (!els.envCheckOutput.textContent.includes('エラー内容:')) envLog(`エラー内容: ${failureText(failure)}`);
}

export function startEnvironmentRun() {
  els.envCheckDetails.open = true;
  clearEnvLog();
}

export function logBridgeMissingStep() {
  logStepFailure(BRIDGE_STEP, `${SHELL_NAME} command bridge が使えません。`, NEXT_REINSTALL);
}

export function logEnvironmentClear() {
  els.envCheckClearStatus.hidden = false;
  envLog(CLEAR_LINE);
}

async function checkGeneratedPicture() {
  const blob = await createSmokeTestImageBlob();
  return validateImageFile(0, new File([blob], 'environment-check.png', { type: 'image/png' }));
}

export async function runEnvironmentCheck() {
  startEnvironmentRun();
  envLog('環境チェックを開始します。');
  if (!bridgeInvoke) {
    logBridgeMissingStep();
    return;
  }
  envLog(`OK: ${BRIDGE_STEP}が使えます。`);

  const path = await runEnvStep('保存先フォルダへの書き込み', NEXT_SAVE_FOLDER, () =>
    bridgeInvoke('write_output_file', {
      filename: 'environment-check.json',
      contents: toJsonText({ checkedAt: new Date().toISOString(), app: APP_NAME }),
    }),
  );
  envLog(`OK: 保存先に書き込みできます: ${path}`);

  const picture = await runEnvStep('画像生成・画像サイズ確認', NEXT_RESTART, checkGeneratedPicture);
  envLog(`OK: 画像処理ができます: ${picture.width}x${picture.height}, ${picture.bytes} bytes`);

  const reachability = await runEnvStep('LINE APIへの通信', NEXT_NETWORK, () => bridgeInvoke('check_line_connectivity'));
  envLog(`OK: LINE APIへの通信経路があります: ${reachability}`);

  const token = readToken();
  if (token) {
    await runEnvStep('チャネルアクセストークン認証', NEXT_TOKEN, () => appListRichMenus(token));
    envLog('OK: チャネルアクセストークンでLINE API認証できました。');
    const account = await runEnvStep('登録先アカウントの確認', NEXT_TOKEN, () => bridgeInvoke('get_bot_info', { token }));
    envLog(`OK: 登録先アカウント: ${accountText(account)}`);
  } else {
    envLog('SKIP: チャネルアクセストークン未入力のため、認証チェックは省略しました。');
    envLog('次にやること: 契約先のLINE公式アカウントでMessaging APIを有効化し、チャネルアクセストークンを貼り付けて再チェックしてください。');
  }

  envLog('環境チェック完了です。');
  logEnvironmentClear();
}
