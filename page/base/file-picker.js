// A file input with the page's own Japanese button and the chosen file's name, the same under
// any language of the computer. The input stays in the page, visually hidden but focusable, so
// that Tab and a screen reader reach it as before; the label beside it carries the look.

const NOTHING_CHOSEN = '選択されていません';

// Answers the label to put right after the input; `name` is what the input is for and `id` ties
// the two together.
export function filePicker(input, { id, name }) {
  input.id = id;
  input.classList.add('visually-hidden');
  input.setAttribute('aria-label', name);
  const button = document.createElement('span');
  button.className = 'file-picker-button';
  button.textContent = 'ファイルを選択';
  const chosen = chosenNameLine();
  const picker = document.createElement('label');
  picker.className = 'file-picker';
  picker.htmlFor = id;
  // The input says what it is for; the label only shows it.
  picker.setAttribute('aria-hidden', 'true');
  picker.append(button, chosen);
  followChosenName(input, chosen);
  return picker;
}

// The line that names the chosen file; the input's name already says it to a screen reader.
export function chosenNameLine() {
  const chosen = document.createElement('span');
  chosen.className = 'file-picker-name';
  chosen.setAttribute('aria-hidden', 'true');
  return chosen;
}

// Keeps `chosen` naming the file the input holds, from a choice on: for an input whose own
// label already carries its button, the line can stand beside it.
export function followChosenName(input, chosen) {
  input.addEventListener('change', () => showChosenName(input, chosen));
  showChosenName(input, chosen);
}

// Shows the name of the file the input holds; a page that sets the input's files itself calls it,
// since that fires no event.
export function showChosenName(input, chosen = input.labels?.[0]?.querySelector('.file-picker-name')) {
  if (chosen) chosen.textContent = input.files?.[0]?.name ?? NOTHING_CHOSEN;
}
