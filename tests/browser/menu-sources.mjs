// What section 6 asks the bridge besides the list, answered from one plain description that the
// test may change at any time: the default menu, the saved files and the menus' pictures.

// sources: { defaultId, files: {name: text}, pictures: {richMenuId: {bytes: number[], type}},
// holdPictures } — with holdPictures each download waits until releasePicture(id).
export async function answerMenuSources({ page, bridge }, sources = {}) {
  await setMenuSources(page, sources);
  await bridge.handle('get_default_rich_menu', () => window.__menuSources.defaultId);
  await bridge.handle('list_output_files', () => Object.keys(window.__menuSources.files));
  await bridge.handle('read_output_file', ({ filename }) => window.__menuSources.files[filename] ?? null);
  await bridge.handle('download_rich_menu_image', async ({ richMenuId, decoded }) => {
    const sourcesNow = window.__menuSources;
    if (sourcesNow.holdPictures) {
      await new Promise((resolve) => {
        window.__pictureGates[richMenuId] = resolve;
      });
    }
    const picture = sourcesNow.pictures[richMenuId];
    // The handler runs inside the page, so LINE's text is written out here.
    if (!picture) throw 'LINE API error 404: {"message":"Not found"}';
    const answer = { imageBytes: new Uint8Array(picture.bytes), contentType: picture.type };
    if (!decoded) return answer;
    // The native side decodes the picture in its helper; here the page's decoder stands in.
    try {
      const bitmap = await createImageBitmap(new Blob([answer.imageBytes], { type: picture.type }));
      answer.decodedSize = { width: bitmap.width, height: bitmap.height };
      bitmap.close();
    } catch {
      answer.decodeError = '画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください';
    }
    return answer;
  });
}

export function setMenuSources(page, { defaultId = null, files = {}, pictures = {}, holdPictures = false }) {
  return page.evaluate(
    (sources) => {
      window.__menuSources = sources;
      window.__pictureGates ??= {};
    },
    { defaultId, files, pictures, holdPictures },
  );
}

// Resolves once the download of that picture is waiting, then lets it answer.
export async function releasePicture(page, richMenuId) {
  await page.waitForFunction((id) => typeof window.__pictureGates?.[id] === 'function', richMenuId);
  await page.evaluate((id) => window.__pictureGates[id](), richMenuId);
}

// Section 6 listing `menus`: the fake LINE answers the list from window.__menus (which a test may
// change), the token is typed and "LINEから一覧取得" pressed; resolves once every row is shown.
export async function listMenus({ page, bridge }, menus) {
  await page.fill('#tokenInput', 'tok-123');
  await bridge.handle('list_rich_menus', () => ({ richmenus: window.__menus }));
  await page.evaluate((listed) => {
    window.__menus = listed;
  }, menus);
  await page.click('#loadMenusButton');
  await page.waitForFunction((count) => document.querySelectorAll('#menuList .menu-item').length === count, menus.length);
}

// The calls of the list and its deletions, without the look-ups that only add marks and pictures.
export async function listAndDeleteCalls(bridge) {
  return (await bridge.calls()).filter(({ command }) => command === 'list_rich_menus' || command === 'delete_rich_menu');
}
