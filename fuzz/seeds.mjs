#!/usr/bin/env node
// Writes the seed corpora of the fuzz targets into OUT/bridge, OUT/answers and OUT/picture:
//   node fuzz/seeds.mjs OUT
// Bridge seeds are the page's real calls, encoded as its transport sends them; answer seeds are
// what LINE answers those calls with; picture seeds are small pictures of every format the
// fitter takes, drawn by ImageMagick now, behind the picture target's four parameter bytes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const out = process.argv[2];
if (!out) {
  console.error('usage: seeds.mjs OUT');
  process.exit(2);
}

// The transport's message: the JSON head, and after a NUL the byte parts of typed arrays.
function message(command, args = {}) {
  const plain = {};
  const parts = [];
  const binary = {};
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Uint8Array) {
      let index = parts.indexOf(value);
      if (index < 0) index = parts.push(value) - 1;
      binary[key] = index;
    } else {
      plain[key] = value;
    }
  }
  const head = Buffer.from(
    JSON.stringify({ command, args: plain, parts: parts.map((part) => part.length), binary }),
  );
  return parts.length ? Buffer.concat([head, Buffer.from([0]), ...parts]) : head;
}

const token = 'tok-123';
const picture = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
const menu = {
  size: { width: 2500, height: 1686 },
  selected: true,
  name: 'kobaro-20250131001502-1',
  chatBarText: 'メニュー',
  areas: [
    { bounds: { x: 0, y: 0, width: 833, height: 843 }, action: { type: 'uri', label: 'お店', uri: 'https://example.com/shop' } },
    { bounds: { x: 833, y: 0, width: 834, height: 843 }, action: { type: 'message', label: 'あいさつ', text: 'こんにちは' } },
  ],
};
const ids = JSON.stringify([{ number: 1, name: menu.name, richMenuId: 'richmenu-1', uploadStatus: 'ready' }], null, 2);
const upload = (imageBytes) => ({
  token,
  richMenuId: 'richmenu-1',
  rich_menu_id: 'richmenu-1',
  imageBytes,
  image_bytes: imageBytes,
  contentType: 'image/png',
  content_type: 'image/png',
});

const bridgeSeeds = {
  create: message('create_rich_menu', { token, body: menu }),
  'upload-raw': message('upload_rich_menu_image', upload(picture)),
  'upload-list': message('upload_rich_menu_image', upload(Array.from(picture))),
  list: message('list_rich_menus', { token }),
  delete: message('delete_rich_menu', { token, richMenuId: 'richmenu-1', rich_menu_id: 'richmenu-1' }),
  check: message('check_line_connectivity'),
  'bot-info': message('get_bot_info', { token }),
  validate: message('validate_rich_menu', { token, body: menu }),
  'write-output': message('write_output_file', { filename: 'richmenu-ids-latest.json', contents: ids }),
  'save-dialog': message('save_output_file_dialog', { filename: 'richmenu-ids.json', contents: ids }),
  'write-text': message('write_text_file', { path: '/tmp/x.json', contents: '{}' }),
  download: message('download_rich_menu_image', { token, richMenuId: 'richmenu-1' }),
  thumbnail: message('download_rich_menu_image', { token, richMenuId: 'richmenu-1', thumbnailWidth: 192 }),
  thumbnailTooWide: message('download_rich_menu_image', { token, richMenuId: 'richmenu-1', thumbnailWidth: 1025 }),
  decoded: message('download_rich_menu_image', { token, richMenuId: 'richmenu-1', decoded: true }),
  decodedNotAFlag: message('download_rich_menu_image', { token, richMenuId: 'richmenu-1', decoded: 'yes' }),
  'default-menu': message('get_default_rich_menu', { token }),
  'read-output': message('read_output_file', { filename: 'richmenu-ids-latest.json' }),
  'list-output': message('list_output_files'),
  'write-journal': message('write_registration_journal', { timestamp: '20261216235959', contents: ids }),
  'remove-journal': message('remove_registration_journal', { timestamp: '20261216235959' }),
  'recover-journals': message('recover_registration_journals'),
  'fit-cover': message('fit_rich_menu_image', { imageBytes: picture, fit: 'cover' }),
  'write-picture': message('write_picture_file', { filename: 'pictures-20261217113000/status-1.png', imageBytes: picture }),
  'fit-contain': message('fit_rich_menu_image', { imageBytes: picture, fit: 'contain', background: '#06c755' }),
  'stats-summary': message('get_rich_menu_stats_summary', { token, richMenuId: 'richmenu-1', from: '20260801', to: '20260831' }),
  'stats-daily': message('get_rich_menu_stats_daily', { token, richMenuId: 'richmenu-1', from: '20240229', to: '20240301' }),
  'stats-unreal-day': message('get_rich_menu_stats_daily', { token, richMenuId: 'richmenu-1', from: '20250229', to: '20250301' }),
  'stats-backwards': message('get_rich_menu_stats_summary', { token, richMenuId: 'richmenu-1', from: '20261231', to: '20260101' }),
  'link-user': message('link_rich_menu_to_user', { token, userId: 'U0123456789abcdef0123456789abcdef', richMenuId: 'richmenu-1' }),
  'user-menu': message('get_user_rich_menu', { token, userId: 'Uffffffffffffffffffffffffffffffff' }),
  'unlink-user': message('unlink_rich_menu_from_user', { token, userId: 'U00000000000000000000000000000000' }),
  'user-id-upper-case': message('get_user_rich_menu', { token, userId: 'U0123456789ABCDEF0123456789abcdef' }),
  'user-id-all': message('unlink_rich_menu_from_user', { token, userId: 'all' }),
  'add-friend-qr': message('draw_add_friend_qr', { basicId: '@216ru5ga' }),
  'add-friend-qr-long': message('draw_add_friend_qr', { basicId: `@${'kobaro.cafe_2-go'.repeat(150)}` }),
  'add-friend-qr-not-an-id': message('draw_add_friend_qr', { basicId: '216ru5ga' }),
  'facility': message('dialog:save', { defaultPath: 'x.json' }),
  'missing-key': message('delete_rich_menu', { token, rich_menu_id: 'richmenu-1' }),
};

const answer = (flags, status, body) => {
  const head = Buffer.from([flags, status >> 8, status & 0xff]);
  return Buffer.concat([head, Buffer.from(body)]);
};
const READ = 1;
const FAILED = 2;
// The statistics of a menu of six areas over `days` days from 1 August 2026, as LINE writes them.
const bounds = (i) => ({ x: (i % 3) * 833, y: Math.floor(i / 3) * 843, width: 833, height: 843 });
const dates = (days) => Array.from({ length: days }, (_, i) => new Date(Date.UTC(2026, 7, 1 + i)).toISOString().slice(0, 10).replaceAll('-', ''));
const statistics = (days, daily) => {
  const metrics = (scale) => {
    const list = dates(days).map((date, i) => ({ date, count: (i + 1) * scale, uniqueUsers: i + scale }));
    return daily ? list : { count: list.reduce((sum, day) => sum + day.count, 0), uniqueUsers: days * scale };
  };
  const ends = dates(days);
  return JSON.stringify({
    richMenuId: 'richmenu-1', metricsFrom: ends[0], metricsTo: ends.at(-1),
    impression: { metrics: metrics(100) },
    clicks: Array.from({ length: 6 }, (_, i) => ({ bounds: bounds(i), metrics: metrics(i + 1) })),
  });
};
const answerSeeds = {
  created: answer(READ, 200, '{"richMenuId":"richmenu-8d1f0c2e"}'),
  listed: answer(READ, 200, JSON.stringify({ richmenus: [{ richMenuId: 'richmenu-1', name: 'kobaro-1', size: { width: 2500, height: 1686 } }] })),
  refused: answer(READ, 400, '{\n  "message": "The request body has 1 error(s)",\n  "details": [{"message": "invalid uri", "property": "areas[0].action.uri"}]\n}\n'),
  unauthorised: answer(READ, 401, '{"message":"Authentication failed due to the following reason: invalid token."}'),
  'not-found-empty': answer(READ, 404, ''),
  'bot-info': answer(READ, 200, JSON.stringify({ userId: 'U4af4980629', basicId: '@216ru5ga', displayName: 'コバロ 本店', chatMode: 'chat', markAsReadMode: 'manual' })),
  validated: answer(0, 200, ''),
  'rate-limited': answer(READ, 429, '{"message":"Too Many Requests"}'),
  'no-default-menu': answer(READ, 404, '{"message":"Not found"}'),
  picture: answer(READ, 200, picture),
  'not-json': answer(READ, 200, '<html>maintenance</html>'),
  'cut-short': answer(0, 200, ''),
  'transport': answer(FAILED, 0, 'error sending request for url (https://api.line.me/v2/bot/richmenu)'),
  'stats-summary': answer(READ, 200, statistics(30, false)),
  'stats-daily': answer(READ, 200, statistics(7, true)),
  // Below LINE's privacy threshold: the menu's id and nothing else.
  'stats-withheld': answer(READ, 200, '{"richMenuId":"richmenu-1"}'),
  // Only some members, and nulls where the figures are not there.
  'stats-partial': answer(READ, 200, '{"richMenuId":"richmenu-1","metricsFrom":null,"metricsTo":"20260831","impression":{"metrics":[]},"clicks":[{"bounds":{"x":0,"y":0,"width":2500,"height":1686}}]}'),
  // The longest daily report of six areas: 100 days, both ends included.
  'stats-huge': answer(READ, 200, statistics(100, true)),
  'stats-huge-figures': answer(READ, 200, '{"richMenuId":"richmenu-1","impression":{"metrics":{"count":18446744073709551616,"uniqueUsers":-9223372036854775809}},"clicks":[{"metrics":{"count":1e308,"uniqueUsers":1.5}}]}'),
  'stats-malformed': answer(READ, 200, '{"richMenuId":"richmenu-1","impression":{"metrics":[{"date":"20260801","count":3,'),
  'stats-period-refused': answer(READ, 400, '{"message":"\'to\' must be within 99 days after \'from\'"}'),
  'stats-not-found': answer(READ, 404, '{"message":"Not found"}'),
  'user-menu': answer(READ, 200, '{"richMenuId":"richmenu-5"}'),
  'user-has-no-menu': answer(READ, 404, '{"message":"the user has no richmenu"}'),
  'link-no-such-menu': answer(READ, 400, '{"message":"the rich menu doesn\'t exist"}'),
  'link-no-picture': answer(READ, 400, '{"message":"must upload richmenu image before applying it to user"}'),
};

// Parameters: cover or contain, the background's grey, the width step and the byte-limit step.
const drawings = {
  'photo.jpg': ['-size', '64x48', 'plasma:fractal', '-seed', '7', '-quality', '85'],
  'turned.jpg': ['-size', '48x64', 'gradient:orange-navy', '-orient', 'RightTop', '-quality', '90'],
  'cmyk.jpg': ['-size', '40x30', 'gradient:cyan-yellow', '-colorspace', 'CMYK'],
  'design.png': ['-size', '60x40', 'xc:white', '-fill', '#06c755', '-draw', 'rectangle 5,5 30,30'],
  'alpha.png': ['-size', '40x40', 'xc:#ff000080'],
  'deep.png': ['-size', '32x24', 'gradient:', '-depth', '16'],
  'grey.png': ['-size', '32x24', 'gradient:', '-colorspace', 'Gray'],
  'palette.png': ['-size', '32x24', 'gradient:red-blue', '-colors', '8', 'PNG8:'],
  'photo.webp': ['-size', '48x32', 'plasma:fractal', '-seed', '3', '-quality', '75'],
  'photo.heic': ['-size', '48x32', 'gradient:red-blue', '-quality', '60'],
  'frames.gif': ['-size', '30x20', 'xc:red', 'xc:blue', '-loop', '0'],
  'photo.tiff': ['-size', '32x24', 'gradient:green-white', '-compress', 'lzw'],
};
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-seeds-'));
const pictureSeeds = {};
try {
  Object.entries(drawings).forEach(([name, drawing], index) => {
    const file = path.join(scratch, name);
    // "PNG8:" and its like are a prefix of the output name, not an argument of their own.
    const prefix = drawing.at(-1).endsWith(':') ? drawing.at(-1) : '';
    execFileSync('convert', [...(prefix ? drawing.slice(0, -1) : drawing), prefix + file]);
    const parameters = Buffer.from([index % 2, 255, index * 5, index % 9]);
    pictureSeeds[name] = Buffer.concat([parameters, fs.readFileSync(file)]);
  });
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}

for (const [folder, seeds] of [['bridge', bridgeSeeds], ['answers', answerSeeds], ['picture', pictureSeeds]]) {
  fs.mkdirSync(path.join(out, folder), { recursive: true });
  for (const [name, bytes] of Object.entries(seeds)) fs.writeFileSync(path.join(out, folder, name), bytes);
}
