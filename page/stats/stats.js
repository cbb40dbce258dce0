// What the rest of the page asks of the statistics: the view of a set, and keeping the figures of
// menus about to be deleted. The page asks for this module by its address when it first needs
// it; the shipped page holds it as a script of its own beside the page's bundle, so the start
// never parses it.

export { openStatsView } from './stats-view.js';
export { keepFiguresBeforeDeletion } from './stats-keeping.js';
