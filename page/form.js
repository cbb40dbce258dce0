// Shared readings of the form, and the time stamp that names a run's menus and files.

import { els } from './elements.js';

export const TOKEN_MISSING = 'チャネルアクセストークンを入力してください';

const DEFAULT_CHAT_BAR_TEXT = 'Menu';

export function readToken() {
  return els.tokenInput.value.trim();
}

export function readChatBarText() {
  return els.chatBarTextInput.value.trim() || DEFAULT_CHAT_BAR_TEXT;
}

// yyyyMMddHHmmss in UTC, whatever the computer's time zone.
export function utcTimestamp() {
  return new Date().toISOString().replace(/[-:.TZ]/g, '').slice(0, 14);
}
