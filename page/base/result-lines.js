// The outcome of a button's work, written beside the button too: the status line sits at the top
// of the page and the log under the flow, out of sight of the button pressed. Each place keeps one
// line, made the first time it has something to say.

// `key` names the line; `place(line)` puts a new one into the page beside its control.
function resultLine(key, place) {
  let line = document.querySelector(`[data-result-of="${key}"]`);
  if (!line) {
    line = document.createElement('div');
    line.className = 'result-line';
    line.dataset.resultOf = key;
    line.setAttribute('role', 'status');
    place(line);
  }
  return line;
}

// look: '' (plain), 'ok' or 'error', as the status line has them.
export function showResult(key, place, text, look = '') {
  const line = resultLine(key, place);
  line.textContent = text;
  line.classList.toggle('ok', look === 'ok');
  line.classList.toggle('error', look === 'error');
}

// Where a line goes: under a control that stands on its own, or before one at the end of a row.
export const placeAfter = (control) => (line) => control.after(line);
export const placeBefore = (control) => (line) => control.before(line);
