// A file input with the page's own Japanese button and the chosen file's name beside it, the
// same under any language of the computer. The input stays in the page, visually hidden but
// focusable, so that Tab and a screen reader reach it as before; its label carries the look.

const NOTHING_CHOSEN = '選択されていません';

// Answers the label to put where the bare input stood; `name` is what the input is for.
export function filePicker(input, name) {
  input.classList.add('visually-hidden');
  input.setAttribute('aria-label', name);
  const button = document.createElement('span');
  button.className = 'file-picker-button';
  button.setAttribute('aria-hidden', 'true');
  button.textContent = 'ファイルを選択';
  const chosen = document.createElement('span');
  chosen.className = 'file-picker-name';
  chosen.setAttribute('aria-hidden', 'true');
  const picker = document.createElement('label');
  picker.className = 'file-picker';
  picker.append(input, button, chosen);
  input.addEventListener('change', () => showChosenName(input));
  showChosenName(input);
  return picker;
}

// Shows the name of the file the input holds; a page that sets the input's files itself calls it,
// since that fires no event.
export function showChosenName(input) {
  const chosen = input.closest('.file-picker')?.querySelector('.file-picker-name');
  if (chosen) chosen.textContent = input.files?.[0]?.name ?? NOTHING_CHOSEN;
}
