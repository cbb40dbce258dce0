// Every suite bounds its own run time so that a hang fails instead of stalling.
export const TIME_LIMIT = Object.freeze({ timeout: 5_000 });
