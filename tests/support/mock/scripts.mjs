// Answers that a test scripts for the next requests of a route, used before the service's own
// behaviour. A script matches by method, host and path (exact or prefix) and hands out its
// answers in order, each `repeat` times; once they are used up the script no longer matches.
import { TOO_MANY_REQUESTS } from './line-service.mjs';

const ANSWER_KEYS = new Set(['status', 'headers', 'body', 'bodyBase64', 'delayMs', 'pieces',
  'pieceDelayMs', 'action', 'hangMs', 'repeat', 'rateLimited', 'padTo']);
const ACTIONS = new Set(['answer', 'reset-before-head', 'close-before-head', 'reset-mid-body', 'hang',
  'stall-mid-body']);

function checkAnswer(answer) {
  if (answer === null || typeof answer !== 'object') throw new Error('an answer must be an object');
  for (const key of Object.keys(answer)) {
    if (!ANSWER_KEYS.has(key)) throw new Error(`unknown answer key ${key}`);
  }
  if (answer.action !== undefined && !ACTIONS.has(answer.action)) {
    throw new Error(`unknown action ${answer.action}`);
  }
}

// LINE's own answer past a rate limit, so that tests need not spell it out.
function expandRateLimit({ rateLimited, ...answer }) {
  if (!rateLimited) return answer;
  return {
    ...answer,
    status: 429,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(TOO_MANY_REQUESTS),
  };
}

function waitForArrivals(script, timeoutMs) {
  script.arrived += 1;
  if (script.arrived >= script.barrier) {
    for (const release of script.waiting.splice(0)) release(true);
    return Promise.resolve(true);
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), timeoutMs);
    script.waiting.push((reached) => {
      clearTimeout(timer);
      resolve(reached);
    });
  });
}

export function createScripts() {
  let scripts = [];

  const matches = (script, request) =>
    script.queue.length > 0 &&
    (script.method === undefined || script.method === request.method) &&
    (script.host === undefined || script.host === request.host) &&
    (script.path === undefined || script.path === request.path) &&
    (script.pathPrefix === undefined || request.path.startsWith(script.pathPrefix));

  return {
    // plan: { method?, host?, path?, pathPrefix?, barrier?, barrierTimeoutMs?, answers: [...] }
    add(plan) {
      if (!Array.isArray(plan.answers) || plan.answers.length === 0) {
        throw new Error('answers must be a non-empty list');
      }
      plan.answers.forEach(checkAnswer);
      const queue = plan.answers.map(expandRateLimit).flatMap((answer) => Array(answer.repeat ?? 1).fill(answer));
      scripts.push({
        method: plan.method, host: plan.host, path: plan.path, pathPrefix: plan.pathPrefix,
        barrier: plan.barrier ?? 0, barrierTimeoutMs: plan.barrierTimeoutMs ?? 5000,
        queue, arrived: 0, waiting: [],
      });
      return queue.length;
    },
    // The next scripted answer for the request, or null; `ready` resolves once the script's
    // barrier (the number of requests that must be waiting together) is reached or timed out.
    take(request) {
      const script = scripts.find((candidate) => matches(candidate, request));
      if (!script) return null;
      const answer = script.queue.shift();
      const ready = script.barrier > 0 ? waitForArrivals(script, script.barrierTimeoutMs) : Promise.resolve(true);
      return { answer, ready };
    },
    reset() {
      for (const script of scripts) for (const release of script.waiting.splice(0)) release(false);
      scripts = [];
    },
  };
}
