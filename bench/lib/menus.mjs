// Registered menus for the web view benchmarks, made through the page's own commands.
import { TOKEN } from './mock.mjs';

// A page script that creates `count` menus named kobaro-{stamp}-1…count from `body` and uploads
// `pictureBase64` to each as PNG; it answers their ids.
export function registrationScript({ body, pictureBase64, count, stamp = '20261216010203' }) {
  return `
    const invoke = window.__KOBARO__.core.invoke;
    const picture = Uint8Array.from(atob(${JSON.stringify(pictureBase64)}), (c) => c.charCodeAt(0));
    const body = ${JSON.stringify(body)};
    const ids = [];
    for (let n = 1; n <= ${count}; n++) {
      const richMenuId = await invoke('create_rich_menu', { token: ${JSON.stringify(TOKEN)}, body: { ...body, name: 'kobaro-${stamp}-' + n } });
      await invoke('upload_rich_menu_image', { token: ${JSON.stringify(TOKEN)}, richMenuId, imageBytes: picture, contentType: 'image/png' });
      ids.push(richMenuId);
    }
    return ids;`;
}

// curl's arguments for fetching the list and the pictures of `ids` at once, each answer's status
// on a line of its own.
export function parallelFetchArgs({ bundle, connectTo, ids }) {
  return ['-s', '--no-progress-meter', '--parallel', '--cacert', bundle, '-w', '%{http_code}\\n',
    ...connectTo.flatMap((entry) => ['--connect-to', entry.replace(':443:', '::')]),
    '-H', `Authorization: Bearer ${TOKEN}`,
    '-o', '/dev/null', 'https://api.line.me/v2/bot/richmenu/list',
    ...ids.flatMap((id) => ['-o', '/dev/null', `https://api-data.line.me/v2/bot/richmenu/${id}/content`])];
}
