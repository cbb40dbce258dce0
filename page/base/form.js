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

const stampOf = (time) => new Date(time).toISOString().replace(/[-:.TZ]/g, '').slice(0, 14);

// yyyyMMddHHmmss in UTC, whatever the computer's time zone.
export function utcTimestamp() {
  return stampOf(Date.now());
}

let lastRunStamp = '';

// The stamp that names a registration's menus, its kept settings and its ids files. A run begun
// within the second of the one before it would take that run's name and write its files over
// the earlier run's, and section 6 would see one registration of twelve menus: such a run takes
// the next second that no run of this window has taken.
export function registrationTimestamp() {
  let stamp = utcTimestamp();
  if (stamp <= lastRunStamp) {
    const last = lastRunStamp.replace(/^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})$/, '$1-$2-$3T$4:$5:$6Z');
    stamp = stampOf(Date.parse(last) + 1000);
  }
  lastRunStamp = stamp;
  return stamp;
}
