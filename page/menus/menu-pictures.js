// The small pictures of the listed menus: fetched after the list is shown, a few at a time, and
// kept for the whole session, so that listing again shows them at once.

const PARALLEL_DOWNLOADS = 3;
const MISSING_TEXT = '画像なし';

// download(richMenuId) resolves to {imageBytes: Uint8Array, contentType}.
export function createPictureLoader(download, parallel = PARALLEL_DOWNLOADS) {
  // richMenuId -> {url} once shown, {missing: true} once it failed; absent while unknown.
  const known = new Map();
  // richMenuId -> the placeholders waiting for it (those of an older listing are detached).
  const waiting = new Map();
  // richMenuId -> what was asked of its URL before it was known.
  const promised = new Map();
  const queue = [];
  // Queued or on its way.
  const requested = new Set();
  let running = 0;

  function show(holder, outcome) {
    holder.classList.remove('is-loading');
    if (outcome.missing) {
      holder.classList.add('is-missing');
      holder.textContent = MISSING_TEXT;
      return;
    }
    const picture = document.createElement('img');
    picture.alt = '';
    // Twenty pictures decoded on the page's own thread would hold up everything else.
    picture.decoding = 'async';
    picture.addEventListener('load', () => holder.classList.add('is-shown'), { once: true });
    picture.addEventListener('error', () => show(holder, { missing: true }), { once: true });
    picture.src = outcome.url;
    holder.replaceChildren(picture);
  }

  function settle(richMenuId, outcome) {
    known.set(richMenuId, outcome);
    for (const holder of waiting.get(richMenuId) ?? []) show(holder, outcome);
    waiting.delete(richMenuId);
    for (const resolve of promised.get(richMenuId) ?? []) resolve(outcome.url ?? null);
    promised.delete(richMenuId);
  }

  async function fetchOne(richMenuId) {
    try {
      const { imageBytes, contentType } = await download(richMenuId);
      if (!(imageBytes instanceof Uint8Array) || imageBytes.length === 0) throw new Error('no picture');
      settle(richMenuId, { url: URL.createObjectURL(new Blob([imageBytes], { type: contentType ?? '' })) });
    } catch {
      settle(richMenuId, { missing: true });
    }
  }

  async function drain() {
    running += 1;
    while (queue.length > 0) await fetchOne(queue.shift());
    running -= 1;
  }

  return {
    // The picture's place in a row: filled at once when known, else when it arrives.
    placeholder(richMenuId) {
      const holder = document.createElement('span');
      holder.className = 'menu-picture';
      holder.dataset.menuPicture = richMenuId;
      const outcome = known.get(richMenuId);
      if (outcome) {
        show(holder, outcome);
      } else {
        holder.classList.add('is-loading');
        if (!waiting.has(richMenuId)) waiting.set(richMenuId, new Set());
        waiting.get(richMenuId).add(holder);
      }
      return holder;
    },
    // Starts the downloads of every awaited picture that is neither known nor on its way.
    fetchMissing() {
      for (const richMenuId of [...waiting.keys(), ...promised.keys()]) {
        if (requested.has(richMenuId)) continue;
        requested.add(richMenuId);
        queue.push(richMenuId);
      }
      while (running < parallel && queue.length > 0) drain();
    },
    // The object URL of a picture once it is here (kept for the session, like the list's), or
    // null when it could not be had; its download starts if it is not on its way.
    urlOf(richMenuId) {
      const outcome = known.get(richMenuId);
      if (outcome) return Promise.resolve(outcome.url ?? null);
      const answer = new Promise((resolve) => {
        if (!promised.has(richMenuId)) promised.set(richMenuId, []);
        promised.get(richMenuId).push(resolve);
      });
      this.fetchMissing();
      return answer;
    },
  };
}
