// Lets LINE check all six menu objects before anything is created: a body
// LINE would refuse at the fourth creation then stops the run while nothing
// exists at LINE yet, instead of leaving three menus and a FAILED file behind.

import { boxOfArea } from '../core.js';
import { LineAnswerError, lineCheckPassedText, refusalLines, tokenRefusalText } from '../model/line-answers.js';

// What the advice beside LINE's answer may name of status `statusNumber`'s body: the box of each area.
export function menuOfBody(statusNumber, templateKey, body) {
  return { statusNumber, boxOfArea: (areaIndex) => boxOfArea(templateKey, body.areas?.[areaIndex]) };
}

// Validates the bodies in status order; the first refusal throws an Error
// whose message names the status and, where LINE points into an area, its box.
// describeError(error): the text of a failed call.
export async function validateBodiesAtLine({ invoke, token, bodies, templateKey, describeError }) {
  for (const [index, body] of bodies.entries()) {
    try {
      await invoke('validate_rich_menu', { token, body });
    } catch (error) {
      const answer = describeError(error);
      const menu = menuOfBody(index + 1, templateKey, body);
      throw new LineAnswerError(refusalLines(menu.statusNumber, answer, menu.boxOfArea).join('\n'), answer, menu);
    }
  }
}

// The pre-check's part at LINE: which account the token belongs to, then the
// bodies. Answers the line that follows the pre-check's own OK line.
export async function preCheckAtLine({ invoke, token, bodies, templateKey, describeError }) {
  let account;
  try {
    account = await invoke('get_bot_info', { token });
  } catch (error) {
    throw new Error(tokenRefusalText(describeError(error)));
  }
  await validateBodiesAtLine({ invoke, token, bodies, templateKey, describeError });
  return lineCheckPassedText(bodies.length, account);
}
