// The phone view of a status picture: the picture as wide as a phone 375 points wide shows it
// (375 CSS px), directly under the chat bar with the menu's chat bar text as it is sent, so that
// the shop sees its labels at their real size. It only switches the look of what the preview
// already shows: the picture is scaled, never drawn anew.

export const PHONE_WIDTH_PX = 375;

// Turns the view of `frame` (which holds the chat bar and the picture) into the phone's or back.
export function showPhoneView(frame, toggle, on) {
  frame.classList.toggle('is-phone', on);
  toggle.setAttribute('aria-pressed', String(on));
  frame.querySelector('.phone-chat-bar').hidden = !on;
}

export const phoneViewShown = (toggle) => toggle.getAttribute('aria-pressed') === 'true';

export function showChatBarText(frame, text) {
  frame.querySelector('.phone-chat-bar-text').textContent = text;
}
