// Fitting a status picture that fails the check: the card offers to bring it to exactly
// 2500x1686 within LINE's byte limit, natively, and to go back to the chosen file. The
// coordinator loads this module when a card first shows NG, so it is not on the start-up path.

const FIT_LABELS = { cover: '切り抜き', contain: '余白' };
const ENCODING_LABELS = { png: 'PNG', 'png-palette': 'PNG（減色）' };
const FITTED_SIZE = '2500x1686';

// What was done, in the words of the card's second line.
export function describeFitting(fit, answer) {
  const encoding = answer.encoding === 'jpeg' ? `JPEG品質${answer.quality}` : ENCODING_LABELS[answer.encoding];
  const done = `自動調整済み: ${FIT_LABELS[fit]}・${encoding}`;
  return answer.upscaled ? `${done}。元の画像より拡大しています` : done;
}

// `{stem}-2500x1686.{png|jpg}`, the stem being the chosen name without its last extension.
export function fittedFileName(originalName, contentType) {
  const dot = originalName.lastIndexOf('.');
  const stem = dot > 0 ? originalName.slice(0, dot) : originalName;
  return `${stem}-${FITTED_SIZE}.${contentType === 'image/jpeg' ? 'jpg' : 'png'}`;
}

async function fitFile(invoke, file, fit) {
  const imageBytes = new Uint8Array(await file.arrayBuffer());
  const answer = await invoke('fit_rich_menu_image', { imageBytes, fit });
  const fitted = new File([answer.imageBytes], fittedFileName(file.name, answer.contentType), {
    type: answer.contentType,
  });
  return { fitted, note: describeFitting(fit, answer) };
}

function fittingControls(card) {
  let box = card.querySelector('.picture-fitting');
  if (!box) {
    box = document.createElement('div');
    box.className = 'picture-fitting';
    card.append(box);
  }
  return box;
}

// Under an NG card: the fit choice and the button, each named for its status (`status` counts
// from 1), since six cards may offer them at once. `onFitted(fittedFile, note)` takes the result
// over; `onFailed(error)` shows a refusal. Both are skipped when `isCurrent()` says the user has
// chosen another file meanwhile.
export function offerFitting(card, { status, invoke, file, isCurrent, onFitted, onFailed }) {
  const select = document.createElement('select');
  select.className = 'fit-mode';
  select.setAttribute('aria-label', `ステータス${status}の自動調整の方法`);
  for (const [value, label] of Object.entries(FIT_LABELS)) select.append(new Option(label, value));

  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'fit-button';
  button.textContent = 'サイズを自動調整';
  button.setAttribute('aria-label', `ステータス${status}のサイズを自動調整`);
  button.addEventListener('click', async () => {
    button.disabled = true;
    select.disabled = true;
    try {
      const { fitted, note } = await fitFile(invoke, file, select.value);
      if (isCurrent()) onFitted(fitted, note);
    } catch (error) {
      if (isCurrent()) onFailed(error);
    } finally {
      button.disabled = false;
      select.disabled = false;
    }
  });
  fittingControls(card).replaceChildren(select, button);
}

// Under a fitted card: what was done and the way back to the chosen file, named for its status.
export function showFitted(card, { status, note, onUndo }) {
  const line = document.createElement('p');
  line.className = 'fit-note';
  line.textContent = note;
  const undo = document.createElement('button');
  undo.type = 'button';
  undo.className = 'fit-undo';
  undo.textContent = '元に戻す';
  undo.setAttribute('aria-label', `ステータス${status}の画像を元に戻す`);
  undo.addEventListener('click', onUndo);
  fittingControls(card).replaceChildren(line, undo);
}

export function clearFitting(card) {
  card.querySelector('.picture-fitting')?.remove();
}
