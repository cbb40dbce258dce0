// The phrase parser the picture maker breaks its labels with: BudouX's parser and its Japanese
// model, nothing of its HTML processing. The build joins this into the page's
// vendor/budoux-ja.js, which the maker asks for by its address when it first opens.
export { Parser } from '../node_modules/budoux/module/parser.js';
export { model } from '../node_modules/budoux/module/data/models/ja.js';
