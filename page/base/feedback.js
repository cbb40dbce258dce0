// What the page says back: the registration and environment logs, the status line, the register
// permission and the texts of failures.

import { els } from './elements.js';
import { LineAnswerError, withLineAdvice } from '../model/line-answers.js';

function appendLine(pane, message) {
  pane.append(`${message}\n`);
  pane.scrollTop = pane.scrollHeight;
}

export function log(message) {
  appendLine(els.logOutput, message);
}

export function envLog(message) {
  appendLine(els.envCheckOutput, message);
}

export function clearLog() {
  els.logOutput.textContent = '';
}

export function clearEnvLog() {
  els.envCheckOutput.textContent = '';
  els.envCheckClearStatus.hidden = true;
}

export function setActionStatus(message, stateName = '') {
  els.actionStatus.textContent = message;
  els.actionStatus.classList.toggle('ok', stateName === 'ok');
  els.actionStatus.classList.toggle('error', stateName === 'error');
}

export function setRegisterReady(flag) {
  const ready = flag === true;
  els.registerButton.disabled = !ready;
  els.registerButton.classList.toggle('register-ready', ready);
}

// The bridge rejects with plain texts; DOMExceptions from the page's own
// facilities (picture decoding) are errors too.
export function formatError(error) {
  if (error instanceof Error || error instanceof DOMException) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// A failed call's text as a log shows it, with the advice line for LINE's answer after it.
export function failureText(error) {
  if (error instanceof LineAnswerError) return withLineAdvice(error.message, error.answer, error.menu);
  return withLineAdvice(formatError(error));
}
