#include "shell/bridge_script.h"

namespace kobaro {

const std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const endpoint = '/__kobaro/invoke';
  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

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
    const body = parts.length ? new Blob([head, new Uint8Array([0]), ...parts]) : head;
    const response = await fetch(endpoint, { method: 'POST', body, cache: 'no-store' });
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
