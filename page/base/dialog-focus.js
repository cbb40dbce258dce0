// Tab inside an open modal dialog goes round its own controls: past the last it comes back to the
// first, and Shift+Tab before the first to the last, instead of leaving for the window's edge.

const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]';

function tabStopsOf(dialog) {
  return [...dialog.querySelectorAll(FOCUSABLE)].filter(
    // A visually hidden file input shows through its label.
    (control) => !control.disabled && control.tabIndex >= 0 && (control.classList.contains('visually-hidden') ? control.labels[0] : control).getClientRects().length > 0,
  );
}

function goRound(event) {
  if (event.key !== 'Tab') return;
  const dialog = event.currentTarget;
  const stops = tabStopsOf(dialog);
  if (stops.length === 0) return;
  const [first, last] = [stops[0], stops.at(-1)];
  const target = event.shiftKey ? (document.activeElement === first ? last : null) : document.activeElement === last ? first : null;
  if (!target) return;
  event.preventDefault();
  target.focus();
}

const kept = new WeakSet();

// Called as a dialog opens; a dialog is given the behaviour once.
export function keepTabInside(dialog) {
  if (kept.has(dialog)) return;
  kept.add(dialog);
  dialog.addEventListener('keydown', goRound);
}
