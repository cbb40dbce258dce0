// A link as a browser sends it, which is the only form that every phone opens: LINE for iOS
// fails on a raw Japanese path or domain that Android opens. Non-ASCII characters and spaces
// become UTF-8 percent-escapes, an international domain name of an http(s) link its ASCII
// (punycode) form, and every other character that RFC 3986 does not allow where it stands is
// escaped the same way, so that LINE receives a URI by the RFC's grammar. A "%XX" the user
// typed stays as typed; the scheme and everything else allowed keep their case and form.
// Pure: no DOM, no globals; the URL parser is the platform's (Node and the browsers alike).

const UNRESERVED = "A-Za-z0-9\\-._~";
const SUB_DELIMS = "!$&'()*+,;=";
const allowing = (characters) => new RegExp(`^[${characters}]$`, 'u');

// What each part of a URI may hold unescaped (RFC 3986, section 3).
const USERINFO = allowing(`${UNRESERVED}${SUB_DELIMS}:`);
const REG_NAME = allowing(`${UNRESERVED}${SUB_DELIMS}`);
const PATH = allowing(`${UNRESERVED}${SUB_DELIMS}:@/`);
const QUERY_OR_FRAGMENT = allowing(`${UNRESERVED}${SUB_DELIMS}:@/?`);

const ESCAPE = /^%[0-9A-Fa-f]{2}/;
const NON_ASCII = /[^\x00-\x7f]/;
const PORT = /^[0-9]*$/;
// RFC 3986, appendix B: scheme, authority, path, query and fragment of any URI reference.
const PARTS = /^(?:([^:/?#]+):)?(?:\/\/([^/?#]*))?([^?#]*)(?:\?([^#]*))?(?:#(.*))?$/su;
const WEB_SCHEMES = new Set(['http', 'https']);

const utf8 = new TextEncoder();

function escapeCharacter(character) {
  return Array.from(utf8.encode(character), (byte) => `%${byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');
}

function percentEncode(text, allowed) {
  let encoded = '';
  for (let at = 0; at < text.length; ) {
    const escape = ESCAPE.exec(text.slice(at, at + 3));
    if (escape) {
      encoded += escape[0];
      at += 3;
      continue;
    }
    // A lone surrogate is taken as one unit; the encoder sends it as U+FFFD.
    const character = String.fromCodePoint(text.codePointAt(at));
    encoded += allowed.test(character) ? character : escapeCharacter(character);
    at += character.length;
  }
  return encoded;
}

// The ASCII form of an international domain name, from the platform's URL parser (IDNA), or null
// when the parser reads the text as anything but a bare host.
function asciiDomain(host) {
  let parsed;
  try {
    parsed = new URL(`http://${host}/`);
  } catch {
    return null;
  }
  const bareHost = parsed.username === '' && parsed.password === '' && parsed.port === '' &&
    parsed.pathname === '/' && parsed.search === '' && parsed.hash === '';
  return bareHost ? parsed.hostname : null;
}

function encodeHost(host, scheme) {
  // An IP literal ("[::1]") is ASCII by its grammar; LINE judges it as typed.
  if (host.startsWith('[')) return host;
  if (WEB_SCHEMES.has(scheme) && NON_ASCII.test(host)) {
    const domain = asciiDomain(host);
    if (domain !== null) return domain;
  }
  return percentEncode(host, REG_NAME);
}

function encodeAuthority(authority, scheme) {
  const at = authority.lastIndexOf('@');
  const userinfo = at === -1 ? null : authority.slice(0, at);
  let host = authority.slice(at + 1);
  let port = null;
  const colon = host.lastIndexOf(':');
  if (colon !== -1 && !host.slice(colon).includes(']') && PORT.test(host.slice(colon + 1))) {
    port = host.slice(colon + 1);
    host = host.slice(0, colon);
  }
  return (
    (userinfo === null ? '' : `${percentEncode(userinfo, USERINFO)}@`) +
    encodeHost(host, scheme) +
    (port === null ? '' : `:${port}`)
  );
}

// `uri` is a trimmed link whose scheme the model has already checked.
export function encodeLink(uri) {
  const [, scheme, authority, path, query, fragment] = PARTS.exec(uri);
  const lowerScheme = scheme?.toLowerCase();
  return (
    (scheme === undefined ? '' : `${scheme}:`) +
    (authority === undefined ? '' : `//${encodeAuthority(authority, lowerScheme)}`) +
    percentEncode(path, PATH) +
    (query === undefined ? '' : `?${percentEncode(query, QUERY_OR_FRAGMENT)}`) +
    (fragment === undefined ? '' : `#${percentEncode(fragment, QUERY_OR_FRAGMENT)}`)
  );
}
