// The account's add-friend QR code, for the phone that is to try a menu: the owner scans it,
// adds the account as a friend and tries again. The native side draws the code of the account's
// add-friend link (from its basic id) as an SVG text; it is shown as a picture, with the link as
// text beside it for a phone that cannot scan.

import { bridgeInvoke } from '../base/bridge.js';

const SCAN_TEXT = 'お試しに使うスマホのLINEでこのQRコードを読み取り、友だち追加してください。';

function codeFigure(link, svg) {
  const figure = document.createElement('figure');
  figure.className = 'add-friend-qr';
  const picture = new Image();
  // A picture once decoded keeps showing without its address, so the address is given back then,
  // and a section 6 listed anew leaves nothing behind.
  const giveBack = () => URL.revokeObjectURL(picture.src);
  picture.addEventListener('load', giveBack, { once: true });
  picture.addEventListener('error', giveBack, { once: true });
  picture.src = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  picture.alt = `友だち追加のQRコード（${link}）`;
  picture.width = 160;
  picture.height = 160;
  const caption = document.createElement('figcaption');
  const address = document.createElement('span');
  address.className = 'add-friend-link';
  address.textContent = link;
  caption.append(SCAN_TEXT, document.createElement('br'), '友だち追加のリンク: ', address);
  figure.append(picture, caption);
  return figure;
}

// The token's account's add-friend link and its code ({link, svg}). Rejects with the bridge's
// text when LINE cannot name the account or the code cannot be drawn.
export async function addFriendCode(token) {
  const account = await bridgeInvoke('get_bot_info', { token });
  return bridgeInvoke('draw_add_friend_qr', { basicId: String(account?.basicId ?? '') });
}

// Shows `code` ({link, svg}) in `place`, replacing what it held.
export function showAddFriendCode(place, { link, svg }) {
  place.replaceChildren(codeFigure(link, svg));
}
