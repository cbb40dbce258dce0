/*
 * Gives the page its `invoke` function, which turns a command and its arguments into one POST and
 * the reply into a returned value or a thrown error. Arguments are split into plain values for the
 * JSON head and byte arrays that follow it raw. The reply's byte parts come either behind its own
 * head or through the extension's function, and both ways end in `placeParts`. Calls may overlap
 * and share only the spare buffer, which a call takes out before filling it and gives back once
 * its fetch has answered. The script must run before the page's own, or they could see the
 * extension's function.
 */
#include "shell/bridge_script.h"

namespace kobaro {

// The path and header names are written out again here, so they must change together with the
// constants in bridge_script.h and answer_parts_channel.h. Only top-level arguments are checked
// for bytes; a typed array nested deeper goes through JSON.stringify as an ordinary object. Parts
// of 3 and 5 bytes behind a 40-byte head make a body of 40 + 1 + 8 = 49 bytes, a view that may lie
// in a larger spare buffer. For an answer with the same parts, the running sum gives offsets 0 and
// 3. Its views share one buffer, so transferring one detaches the others.
const std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const endpoint = '/__kobaro/invoke';
  // Put in place by the web process extension, if it is loaded: takes the byte parts of an answer
  // that came as their own message. Hidden from the page's own scripts.
  const takeAnswerParts = window.__kobaroTakeAnswerParts;
  delete window.__kobaroTakeAnswerParts;
  const answerHeaders = typeof takeAnswerParts === 'function' ? { 'X-Kobaro-Answer-Parts': 'message' } : {};
  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

  // The buffer of the last call that carried bytes, free for the next one. Copying a picture into
  // memory the page has used before costs a fraction of copying it into fresh memory, whose every
  // page must first be mapped, and the page sends its pictures one after the other. A call that
  // finds it taken (calls may overlap) or too small makes a new one; the larger one is kept.
  let spareBuffer = null;

  function takeBuffer(size) {
    if (spareBuffer && spareBuffer.byteLength >= size) {
      const buffer = spareBuffer;
      spareBuffer = null;
      return buffer;
    }
    return new ArrayBuffer(size);
  }

  function giveBack(buffer) {
    if (!spareBuffer || spareBuffer.byteLength < buffer.byteLength) spareBuffer = buffer;
  }

  // One body: the head, a NUL, then the parts. (A Blob body does not reach the scheme handler.)
  function joinParts(head, parts) {
    const headBytes = new TextEncoder().encode(head);
    const total = parts.reduce((sum, part) => sum + part.byteLength, headBytes.length + 1);
    const joined = new Uint8Array(takeBuffer(total), 0, total);
    joined.set(headBytes, 0);
    joined[headBytes.length] = 0;
    let offset = headBytes.length + 1;
    for (const part of parts) {
      joined.set(part instanceof ArrayBuffer ? new Uint8Array(part) : part, offset);
      offset += part.byteLength;
    }
    return joined;
  }

  async function invoke(command, args) {
    const plain = {};
    const parts = [];
    const partIndex = new Map();
    const binary = {};
    if (args !== null && typeof args === 'object') {
      for (const [key, value] of Object.entries(args)) {
        if (!isBytes(value)) {
          plain[key] = value;
          continue;
        }
        // The same array under two keys travels once.
        if (!partIndex.has(value)) {
          partIndex.set(value, parts.length);
          parts.push(value);
        }
        binary[key] = partIndex.get(value);
      }
    }
    const head = JSON.stringify({
      command: String(command),
      args: plain,
      parts: parts.map((part) => part.byteLength),
      binary,
    });
    const body = parts.length ? joinParts(head, parts) : head;
    const headers = parts.length ? { ...answerHeaders, 'X-Kobaro-Body-Length': String(body.byteLength) } : answerHeaders;
    const response = await fetch(endpoint, { method: 'POST', body, headers, cache: 'no-store' });
    // The native side has read the whole body before it answers: the buffer is free again. (After
    // a failed fetch it is not reused, as nothing says when the engine is done with it.)
    if (parts.length) giveBack(body.buffer);
    const partsMessage = response.headers.get('X-Kobaro-Answer-Parts-Message');
    const received = new Uint8Array(await response.arrayBuffer());
    const answer = partsMessage === null
      ? readAnswer(received)
      : placeParts(readAnswer(received), await takeAnswerParts(Number(partsMessage)));
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
    return answer.ok;
  }

  // An answer is JSON text, or, when it carries bytes, a JSON head, a NUL and the parts (JSON
  // never holds a raw NUL), or only the head when the parts came as their own message.
  function readAnswer(bytes) {
    const end = bytes.indexOf(0);
    const head = JSON.parse(new TextDecoder().decode(end < 0 ? bytes : bytes.subarray(0, end)));
    return end < 0 ? head : placeParts(head, bytes.subarray(end + 1));
  }

  // Each part comes back as a view on the received bytes: no copy.
  function placeParts(head, bytes) {
    let offset = 0;
    const offsets = head.parts.map((length) => (offset += length) - length);
    for (const [key, index] of Object.entries(head.binary)) {
      head.ok[key] = bytes.subarray(offsets[index], offsets[index] + head.parts[index]);
    }
    return { ok: head.ok };
  }

  const frozen = (value) => Object.freeze(value);
  Object.defineProperty(window, '__KOBARO_INTERNALS__', { value: frozen({ invoke }) });
  Object.defineProperty(window, '__KOBARO__', { value: frozen({ core: frozen({ invoke }) }) });
})();
)JS";

}  // namespace kobaro
