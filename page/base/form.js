// Shared readings of the form, and the time stamp that names a run's menus and files.

import { chatBarTextToSend } from '../core.js';
import { els } from './elements.js';

export const TOKEN_MISSING = 'チャネルアクセストークンを入力してください';

export function readToken() {
  return els.tokenInput.value.trim();
}

export function readChatBarText() {
  return chatBarTextToSend(els.chatBarTextInput.value);
}

// yyyyMMddHHmmss in UTC, whatever the computer's time zone.
export function utcTimestamp() {
  return new Date().toISOString().replace(/[-:.TZ]/g, '').slice(0, 14);
}
