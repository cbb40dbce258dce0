// The rules of trying a status menu on the owner's own phone: what a LINE user id looks like, and
// the shape of the file that keeps the user id and the trial under way on this computer. Pure.

// LINE's user ids: "U" and 32 lowercase hexadecimal digits.
const USER_ID = /^U[0-9a-f]{32}$/;
const USER_ID_DIGITS = 32;

// Kept in the save folder beside the ids files, under a name no ids file, settings file or record
// of a registration takes, so that nothing that reads the folder mistakes it for one of its own
// and nobody loads it into the store service.
export const TRIAL_FILE_NAME = 'kobaro-phone-trial.json';

const WHERE_TO_COPY = 'LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。';

// The field's text checked as the user types: {userId} once it is one (spaces around it removed),
// {userId: null, problem: null} while it is empty, else {userId: null, problem} in Japanese.
export function checkUserId(text) {
  const typed = String(text ?? '').trim();
  if (typed === '') return { userId: null, problem: null };
  if (USER_ID.test(typed)) return { userId: typed, problem: null };
  if (!typed.startsWith('U')) return { userId: null, problem: `ユーザーIDは「U」で始まります。${WHERE_TO_COPY}` };
  const digits = typed.length - 1;
  const count = digits === USER_ID_DIGITS ? '' : `（いまは「U」のあとに${digits}文字）`;
  return {
    userId: null,
    problem: `ユーザーIDは「U」のあとに半角の0〜9・a〜fが${USER_ID_DIGITS}文字続きます${count}。${WHERE_TO_COPY}`,
  };
}

const isUserId = (value) => typeof value === 'string' && USER_ID.test(value);

const STATUS_NUMBERS = [1, 2, 3, 4, 5, 6];

// A trial as kept: the user, the menu linked to them, its status (1–6) and the registration it
// belongs to (its stamp and the title section 6 gives it); null when it is no such thing.
function trialOf(value) {
  if (value === null || typeof value !== 'object') return null;
  const { userId, richMenuId, status, registration, registrationTitle } = value;
  const texts = [richMenuId, registration, registrationTitle];
  if (!isUserId(userId) || !STATUS_NUMBERS.includes(status) || !texts.every((text) => typeof text === 'string' && text !== '')) {
    return null;
  }
  return { userId, richMenuId, status, registration, registrationTitle };
}

// The file's text for the kept user id (or null) and the trial under way (or null).
export function trialFileText({ userId, trial }) {
  return `${JSON.stringify({ userId: isUserId(userId) ? userId : null, trial: trialOf(trial) }, null, 2)}\n`;
}

// What the file's text keeps; a missing (null), unreadable or foreign text keeps nothing.
export function readTrialFile(text) {
  let kept;
  try {
    kept = JSON.parse(text ?? 'null');
  } catch {
    kept = null;
  }
  return { userId: isUserId(kept?.userId) ? kept.userId : null, trial: trialOf(kept?.trial) };
}
