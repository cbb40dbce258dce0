// The phone trial's pure rules: what the user id field takes, and the file that keeps the id and
// the trial under way.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { LINE_ADVICE, trialFailureText } from '../../page/model/line-answers.js';
import { TRIAL_FILE_NAME, checkUserId, readTrialFile, trialFileText } from '../../page/model/phone-trial.js';
import { TIME_LIMIT } from './time-limit.mjs';

const USER = `U${'0123456789abcdef'.repeat(2)}`;
const TRIAL = { userId: USER, richMenuId: 'richmenu-3', status: 3, registration: '20261216010203', registrationTitle: '2026/12/16 10:02:03 の登録' };

describe('the user id as typed', TIME_LIMIT, () => {
  test('U and 32 lowercase hexadecimal digits, spaces around it removed; empty is no problem yet', () => {
    for (const [typed, userId] of [
      [USER, USER],
      [`  ${USER}\n`, USER],
      ['', null],
      ['   ', null],
    ]) {
      assert.deepEqual(checkUserId(typed), { userId, problem: null }, JSON.stringify(typed));
    }
  });

  test('anything else is refused with a Japanese reason that says what a user id is', () => {
    const refused = [
      [`u${USER.slice(1)}`, /「U」で始まります/],
      [`x${USER}`, /「U」で始まります/],
      [USER.slice(0, 32), /32文字続きます（いまは「U」のあとに31文字）/],
      [`${USER}a`, /（いまは「U」のあとに33文字）/],
      [`U${'0123456789ABCDEF'.repeat(2)}`, /半角の0〜9・a〜fが32文字続きます。/],
      [`U${'0123456789abcdef'.repeat(2).replace('a', 'ａ')}`, /半角の0〜9・a〜f/],
      [`${USER.slice(0, 16)} ${USER.slice(17)}`, /半角の0〜9・a〜f/],
      ['U', /いまは「U」のあとに0文字/],
    ];
    for (const [typed, reason] of refused) {
      const { userId, problem } = checkUserId(typed);
      assert.equal(userId, null, typed);
      assert.match(problem, reason, typed);
      assert.match(problem, /LINE Developersの「あなたのユーザーID」/);
    }
  });
});

describe('the kept file', TIME_LIMIT, () => {
  test('its name is no ids, settings or registration file of the save folder', () => {
    assert.equal(TRIAL_FILE_NAME, 'kobaro-phone-trial.json');
    assert.doesNotMatch(TRIAL_FILE_NAME, /^\.?richmenu-/);
  });

  test('what is written is read back; the token has no place in it', () => {
    for (const kept of [
      { userId: null, trial: null },
      { userId: USER, trial: null },
      { userId: USER, trial: TRIAL },
      { userId: null, trial: TRIAL },
    ]) {
      const text = trialFileText(kept);
      assert.deepEqual(readTrialFile(text), kept);
      assert.deepEqual(Object.keys(JSON.parse(text)), ['userId', 'trial']);
    }
    assert.equal(trialFileText({ userId: USER, trial: { ...TRIAL, token: 'secret' } }).includes('secret'), false);
  });

  test('a missing, broken or foreign file keeps nothing of what is not a user id or a whole trial', () => {
    const nothing = { userId: null, trial: null };
    for (const text of [null, '', '{', '[]', '"x"', JSON.stringify({ userId: 'U123', trial: 'on' })]) {
      assert.deepEqual(readTrialFile(text), nothing, String(text));
    }
    for (const broken of [{ status: 7 }, { status: '3' }, { richMenuId: '' }, { userId: 'U1' }, { registrationTitle: null }]) {
      assert.deepEqual(readTrialFile(JSON.stringify({ userId: USER, trial: { ...TRIAL, ...broken } })), { userId: USER, trial: null });
    }
  });
});

describe('a failed trial call as shown', TIME_LIMIT, () => {
  test('LINE\'s text first, then what it means for a trial', () => {
    const cases = [
      ['LINE API error 400: {"message":"the rich menu doesn\'t exist"}', /^このリッチメニューはLINEにありません。/],
      ['LINE API error 400: {"message":"must upload richmenu image before applying it to user"}', /画像がないため、スマホに表示できません/],
      ['LINE API error 400: {"message":"Invalid user id"}', new RegExp(`^${LINE_ADVICE.refused}$`)],
      ['LINE API error 401: {"message":"Authentication failed"}', new RegExp(`^${LINE_ADVICE.token}$`)],
      ['LINE API error 429: {"message":"Too Many Requests"}', /^LINEへの問い合わせが多すぎます。/],
      ['LINE API error 503: {"message":"busy"}', new RegExp(`^${LINE_ADVICE.lineSide}$`)],
      ['error sending request for url (https://api.line.me/v2/bot/user/U/richmenu)', new RegExp(`^${LINE_ADVICE.connection}$`)],
    ];
    for (const [text, advice] of cases) {
      const [first, second, ...rest] = trialFailureText(text).split('\n');
      assert.equal(first, text);
      assert.match(second, advice, text);
      assert.deepEqual(rest, []);
    }
  });

  test('a text of the page\'s own passes unchanged', () => {
    assert.equal(trialFailureText('チャネルアクセストークンを入力してください'), 'チャネルアクセストークンを入力してください');
  });
});
