// The shell's command bridge as the page sees it: the invoke the shell placed into the page, the
// texts that name the bridge, and the rich menu commands. Callers test for the bridge before their
// first call.

// The shell's name as the user sees it in runtime lines and bridge messages.
export const SHELL_NAME = 'Kobaro';

export const BRIDGE_MISSING = `${SHELL_NAME} command bridge is not available. Please reinstall the latest build.`;

// The shell places its public interface (preferably its `core` group) and its
// internal interface into the page before we run; older builds offered only
// some of them, so the first invoke found wins for the page's whole life.
function findBridgeInvoke() {
  const publicInterface = globalThis.__KOBARO__;
  const internalInterface = globalThis.__KOBARO_INTERNALS__;
  const owners = [publicInterface?.core, publicInterface, internalInterface];
  const owner = owners.find((candidate) => typeof candidate?.invoke === 'function');
  return owner ? owner.invoke.bind(owner) : null;
}

export const bridgeInvoke = findBridgeInvoke();

// Hands the memory the web process freed after a burst of picture work back to the system
// (the Linux shell's web process offers this; elsewhere there is nothing to do).
export function giveBackFreedMemory() {
  globalThis.__kobaroGiveBackFreedMemory?.();
}

// Rich menu commands.

export async function appListRichMenus(token) {
  const answer = await bridgeInvoke('list_rich_menus', { token });
  return answer?.richmenus ?? [];
}

export async function appCreateRichMenu(token, body) {
  const richMenuId = await bridgeInvoke('create_rich_menu', { token, body });
  return { richMenuId };
}

// The picture goes as a Uint8Array, which the shell carries as raw bytes (a
// list of numbers would cost about a second for 1 MiB); the same array under
// its snake_case twin key travels only once. The native side reads only the
// camelCase keys.
export async function appUploadRichMenuImage(token, richMenuId, picture, contentType) {
  const imageBytes = new Uint8Array(await picture.arrayBuffer());
  await bridgeInvoke('upload_rich_menu_image', {
    token,
    richMenuId,
    rich_menu_id: richMenuId,
    imageBytes,
    image_bytes: imageBytes,
    contentType,
    content_type: contentType,
  });
}

export async function appDeleteRichMenu(token, richMenuId) {
  await bridgeInvoke('delete_rich_menu', { token, richMenuId, rich_menu_id: richMenuId });
}
