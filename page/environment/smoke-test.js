// The full smoke test: one test menu created, given a picture and deleted again at LINE.

import { createDefaultConfig, createRichMenuBody } from '../core.js';
import { appCreateRichMenu, appDeleteRichMenu, appUploadRichMenuImage, bridgeInvoke } from '../base/bridge.js';
import {
  LINE_DATA_HOST,
  NEXT_RESTART,
  logBridgeMissingStep,
  logEnvironmentClear,
  runEnvStep,
  startEnvironmentRun,
} from './environment.js';
import { envLog, failureText } from '../base/feedback.js';
import { readToken, utcTimestamp } from '../base/form.js';
import { createSmokeTestImageBlob } from '../pictures/test-picture.js';

// The smoke test's one tappable box opens a reserved example domain.
const SMOKE_TEST_LINK = 'https://example.com/';

const NEXT_CREATE =
  'チャネルアクセストークンが正しいか、Messaging APIが有効か、LINE Developersで対象チャネルを開いているか確認してください。';
const NEXT_UPLOAD = `${LINE_DATA_HOST}への通信がブロックされていないか確認してください。画像アップロードだけ失敗する場合はネットワーク制限やウイルス対策ソフトの通信監視が原因になりやすいです。`;
const NEXT_DELETE = 'LINE Developersまたはこのアプリの「古いリッチメニュー削除」から、表示されたrichMenuIdを手動削除してください。';

function smokeTestMenuBody(name) {
  const { actions } = createDefaultConfig();
  actions.A = { type: 'link', label: 'テスト', value: SMOKE_TEST_LINK };
  return createRichMenuBody({ templateKey: 'abc_def', actions, name, chatBarText: 'Test' });
}

// Never passes its own failure on: the run's failure is the one to report.
async function removeLeftoverTestMenu(token, richMenuId) {
  envLog('注意: テスト中にエラーが出たため、作成済みリッチメニューの削除を試みます。');
  try {
    await appDeleteRichMenu(token, richMenuId);
  } catch (error) {
    envLog(`削除に失敗しました。LINE Developersで手動削除してください: ${richMenuId}`);
    envLog(`エラー内容: ${failureText(error)}`);
    envLog('次にやること: このアプリの「古いリッチメニュー削除」またはLINE Developersから、上記richMenuIdを削除してください。');
  }
}

export async function runFullSmokeTest() {
  startEnvironmentRun();
  if (!bridgeInvoke) {
    logBridgeMissingStep();
    return;
  }
  const token = readToken();
  if (!token) {
    envLog('NG: フル疎通テストにはチャネルアクセストークンが必要です。');
    envLog('次にやること: LINE Developersで長期チャネルアクセストークンを発行し、1. LINE設定に貼り付けてください。');
    return;
  }
  envLog('フル疎通テストを開始します。テスト用リッチメニューを1件作成し、画像アップロード後に削除します。');

  const name = `kobaro-env-test-${utcTimestamp()}`;
  // Emptied only once the deletion step has passed, so that any failure before
  // that leaves an id for the clean-up.
  let createdId = '';
  try {
    const body = smokeTestMenuBody(name);
    await runEnvStep('テスト用リッチメニュー作成', NEXT_CREATE, async () => {
      envLog(`Creating ${name}...`);
      createdId = (await appCreateRichMenu(token, body)).richMenuId;
    });
    envLog(`OK: リッチメニュー作成: ${createdId}`);

    const picture = await runEnvStep('テスト画像生成', NEXT_RESTART, createSmokeTestImageBlob);
    await runEnvStep('テスト画像アップロード', NEXT_UPLOAD, async () => {
      envLog(`Uploading test image... ${picture.size} bytes`);
      await appUploadRichMenuImage(token, createdId, picture, 'image/png');
    });
    envLog('OK: 画像アップロード完了');

    await runEnvStep('テスト用リッチメニュー削除', NEXT_DELETE, async () => {
      envLog('Deleting test rich menu...');
      await appDeleteRichMenu(token, createdId);
    });
    createdId = '';
    envLog('OK: テスト用リッチメニューを削除しました。');
    envLog('フル疎通テスト完了です。このPC・トークン・LINE APIで作成から削除まで通ります。');
    logEnvironmentClear();
  } finally {
    if (createdId) await removeLeftoverTestMenu(token, createdId);
  }
}
