#include "shell/bridge_script.h"

namespace kobaro {

const std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const endpoint = '/__kobaro/invoke';
  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

  // One buffer: the head, a NUL, then the parts. (A Blob body does not reach the scheme handler.)
  function joinParts(head, parts) {
    const headBytes = new TextEncoder().encode(head);
    const total = parts.reduce((sum, part) => sum + part.byteLength, headBytes.length + 1);
    const joined = new Uint8Array(total);
    joined.set(headBytes, 0);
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
    const headers = parts.length ? { 'X-Kobaro-Body-Length': String(body.byteLength) } : {};
    const response = await fetch(endpoint, { method: 'POST', body, headers, cache: 'no-store' });
    const answer = await response.json();
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
    return answer.ok;
  }

  const frozen = (value) => Object.freeze(value);
  Object.defineProperty(window, '__KOBARO_INTERNALS__', { value: frozen({ invoke }) });
  Object.defineProperty(window, '__KOBARO__', { value: frozen({ core: frozen({ invoke }) }) });
})();
)JS";

}  // namespace kobaro
