// Where a label may go onto a second line: between the phrases of BudouX's Japanese model, as a
// person would write it on two lines, and at a space, where Latin words part (the model keeps
// "Online Shop" as one phrase). The parser is served beside the page and asked for by its address
// when the maker first opens, so the start neither fetches nor parses it; drawing a label before
// it has come is a fault of the caller.

const PHRASE_PARSER = '/vendor/budoux-ja.js';
const SPACE = /\s/;

let loading = null;
let parser = null;

// `phraseParser` is what the vendor module exports: BudouX's Parser and its Japanese model.
export function usePhraseParser(phraseParser) {
  const { Parser, model } = phraseParser;
  parser = new Parser(model);
}

export function loadPhraseParser() {
  if (!loading) {
    loading = import(new URL(PHRASE_PARSER, document.baseURI).href).then(usePhraseParser);
    // A failed load is tried again at the next opening.
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

const isLowSurrogate = (unit) => unit >= 0xdc00 && unit <= 0xdfff;
const LATIN = /[A-Za-z0-9]/;

// The UTF-16 offsets, in order, at which `text` may be broken.
export function phraseBreaks(text) {
  if (!parser) throw new Error('the phrase parser is not loaded');
  const breaks = new Set(parser.parseBoundaries(text).filter((at) => !isLowSurrogate(text.charCodeAt(at))));
  for (let at = 1; at < text.length; at += 1) {
    if (SPACE.test(text[at]) && !SPACE.test(text[at - 1])) breaks.add(at);
  }
  return [...breaks].sort((a, b) => a - b);
}

// The offsets where a run of Latin letters or digits meets Japanese text: the model keeps
// "Instagram公式アカウント" or "LINEクーポン500円OFF" as one phrase, and a person who must write
// such a label on two lines breaks it where the scripts meet, never inside a Japanese phrase.
// Asked only when no break between phrases fits.
export function scriptBreaks(text) {
  const breaks = [];
  for (let at = 1; at < text.length; at += 1) {
    if (isLowSurrogate(text.charCodeAt(at))) continue;
    if (SPACE.test(text[at]) || SPACE.test(text[at - 1])) continue;
    if (LATIN.test(text[at]) !== LATIN.test(text[at - 1])) breaks.push(at);
  }
  return breaks;
}
