// The generated picture of the environment check and the smoke test.

import { MAX_IMAGE_BYTES, RICH_MENU_SIZE } from '../core.js';

function canvasToPngBlob(canvas) {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

// A fresh picture each time, used where a real status picture is not needed:
// the environment check and the smoke test.
export async function createSmokeTestImageBlob() {
  const canvas = document.createElement('canvas');
  canvas.width = RICH_MENU_SIZE.width;
  canvas.height = RICH_MENU_SIZE.height;
  const context = canvas.getContext('2d');

  context.fillStyle = '#f7faf7';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = '#06c755';
  context.fillRect(0, 0, canvas.width, 180);

  context.fillStyle = '#203026';
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  context.font = 'bold 120px system-ui, sans-serif';
  context.fillText('Kobaro LINE Test', 160, 420);
  context.font = '72px system-ui, sans-serif';
  context.fillText('This rich menu is created and deleted automatically.', 160, 560);

  const blob = await canvasToPngBlob(canvas);
  if (!blob) throw new Error('テスト画像の生成に失敗しました');
  if (blob.size > MAX_IMAGE_BYTES) throw new Error(`テスト画像が1MBを超えました: ${blob.size} bytes`);
  return blob;
}
