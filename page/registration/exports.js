// Writing JSON files: into the output folder through the bridge, or as a download without it, and
// the export buttons of the registration's ids and bodies and of the settings, each saying beside
// itself what came of its click.

import { toJsonText } from '../core.js';
import { bridgeInvoke } from '../base/bridge.js';
import { els } from '../base/elements.js';
import { formatError, log, setActionStatus } from '../base/feedback.js';
import { placeBefore, showResult } from '../base/result-lines.js';
import { editsSoFar, markKept } from '../base/state.js';
import { createConfig } from '../settings/settings.js';

function downloadWithoutBridge(filename, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.click();
  URL.revokeObjectURL(url);
}

export async function writeJson(filename, data, announce = true, { saveAs = false } = {}) {
  const contents = toJsonText(data);
  if (!bridgeInvoke) {
    downloadWithoutBridge(filename, contents);
    if (announce) setActionStatus(`Saved: ${filename}`, 'ok');
    return filename;
  }
  const command = saveAs ? 'save_output_file_dialog' : 'write_output_file';
  const path = await bridgeInvoke(command, { filename, contents });
  if (!path) {
    if (announce) setActionStatus('保存をキャンセルしました');
    return '';
  }
  if (announce) {
    log(`Saved: ${path}`);
    setActionStatus(`Saved: ${path}`, 'ok');
  }
  return path;
}

export function downloadJson(filename, data) {
  return writeJson(filename, data, true, { saveAs: true });
}

// The bodies follow the lists: registering by hand needs them, whole or not. Which ids may be
// exported is for ids-export.js to say.
export function setBodiesExportEnabled(enabled) {
  els.downloadBodiesButton.disabled = !enabled;
}

// The path written, or the empty text when the dialog was cancelled or the write failed; the
// outcome is also shown where `place` puts it, beside the button.
export async function exportJson(filename, readData, place) {
  try {
    const path = await downloadJson(filename, readData());
    showResult(filename, place, path ? `Saved: ${path}` : '保存をキャンセルしました', path ? 'ok' : '');
    return path;
  } catch (error) {
    log(formatError(error));
    showResult(filename, place, formatError(error), 'error');
    return '';
  }
}

// "今回の設定を保存": what was saved is kept, unless the dialog was cancelled or the write failed.
export async function saveConfigFile() {
  const edits = editsSoFar();
  if (await exportJson('richmenu-config.json', createConfig, placeBefore(els.saveConfigButton))) markKept(edits);
}
