// Summaries of repeated measurements and the one-line form every benchmark prints:
//   ID name key=value key=value ...
// with median, min and max first and the unit in each key.

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

// Three significant digits are as many as these noisy machines support.
export function round(value) {
  if (!Number.isFinite(value)) return String(value);
  if (value === 0) return '0';
  const digits = Math.max(0, 2 - Math.floor(Math.log10(Math.abs(value))));
  return String(Number(value.toFixed(Math.min(digits, 6))));
}

// `unit` names the unit of `values`, e.g. 'ms': median_ms=… min_ms=… max_ms=…
export function spread(values, unit, prefix = '') {
  const { median, min, max } = summary(values);
  return { [`${prefix}median_${unit}`]: median, [`${prefix}min_${unit}`]: min, [`${prefix}max_${unit}`]: max };
}

// Ratio of two series measured in alternation: the median of the pair-by-pair ratios, which
// holds when the machine's speed drifts during the run.
export function pairedRatio(a, b) {
  const count = Math.min(a.length, b.length);
  return summary(Array.from({ length: count }, (_, i) => a[i] / b[i])).median;
}

export function printFigure(id, name, fields) {
  const pairs = Object.entries(fields).map(([key, value]) =>
    `${key}=${typeof value === 'number' ? round(value) : value}`);
  console.log([id, name, ...pairs].join(' '));
}
