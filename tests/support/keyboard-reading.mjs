// Read inside the page under test, in Chromium and in the real window alike (each function is
// sent as its source, so it uses nothing from outside itself).

// The visible controls Tab should reach (of `scope`, or of the whole page), in document order,
// each by a name that tells it apart.
export function describeControls(scope) {
  const root = scope ? document.querySelector(scope) : document;
  const focusable = 'a[href], button, input, select, textarea, summary, [tabindex]';
  const nameOf = (control) =>
    control.id ||
    control.getAttribute('aria-label') ||
    Object.entries(control.dataset).map(([key, value]) => `${key}=${value}`).join(',') ||
    control.textContent.trim();
  const shown = (control) => {
    // A visually hidden file input shows through its label.
    const face = control.classList.contains('visually-hidden') ? control.labels[0] : control;
    return face.getClientRects().length > 0 && face.getBoundingClientRect().width > 0 && getComputedStyle(face).visibility !== 'hidden';
  };
  return [...root.querySelectorAll(focusable)]
    .filter((control) => !control.disabled && control.tabIndex >= 0 && !control.inert && !control.closest('[inert], dialog:not([open]), details:not([open]) > :not(summary)'))
    .filter(shown)
    .map(nameOf);
}

// The focused control by the same name, whether the element that shows its focus has a ring, and
// whether it lies in a dialog; null when nothing has focus.
export function describeFocused() {
  const control = document.activeElement;
  if (!control || control === document.body) return null;
  const nameOf = (element) =>
    element.id ||
    element.getAttribute('aria-label') ||
    Object.entries(element.dataset).map(([key, value]) => `${key}=${value}`).join(',') ||
    element.textContent.trim();
  const label = control.classList.contains('visually-hidden') ? control.labels[0] : null;
  const face = label ? label.querySelector('.file-picker-button') ?? label : control;
  const look = getComputedStyle(face);
  return { name: nameOf(control), ringed: look.outlineStyle !== 'none' && parseFloat(look.outlineWidth) > 0, inDialog: Boolean(control.closest('dialog')) };
}

