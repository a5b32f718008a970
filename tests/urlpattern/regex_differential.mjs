// Differential test: our v-flag regexp engine (through the regex_batch peer) against Node's
// RegExp, over hand-picked patterns and a few thousand generated ones. Syntax errors, match
// positions and every capture must agree.
//
// usage: node regex_differential.mjs <regex_batch executable> [--count N] [--seed S] [--verbose]
import { spawnSync } from 'node:child_process';

const args = process.argv.slice(2);
const batch = args[0];
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i > 0 ? Number(args[i + 1]) : fallback;
};
const count = option('--count', 4000);
const seed = option('--seed', 20240611);
const verbose = args.includes('--verbose');
if (!batch) {
  console.error('usage: node regex_differential.mjs <regex_batch> [--count N] [--seed S]');
  process.exit(2);
}

// Deterministic generator (mulberry32), so a failure reproduces with the same seed.
let state = seed >>> 0;
const random = () => {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

// Patterns URL Pattern generates, user groups from its test data, and the corners of the
// v-flag grammar (set operations, strings, escapes that are errors in Unicode mode).
const fixed = [
  ['^(?:\\/foo\\/([^\\/]+?))$', '/foo/bar'],
  ['^(?:\\/foo\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$', '/foo/a/b/c'],
  ['^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$', ''],
  ['^([^\\.]+?)(?:\\.([^\\.]+?))?$', 'www.example'],
  ['^(.*)$', 'anything/at?all'],
  ['^(?:(?:\\/)?([^\\/]+?))*$', '/a/b'],
  ['^(?:\\/([[a-z]--a]))$', '/a'],
  ['^(?:\\/([[a-z]--a]))$', '/z'],
  ['^(?:\\/([\\d&&[0-1]]))$', '/0'],
  ['^(?:\\/([\\d&&[0-1]]))$', '/3'],
  ['/(\\m)', '/m'],
  ['[^]', 'x'],
  ['[]', 'x'],
  ['(a|ab)(c|bcd)(d*)', 'abcd'],
  ['(z)((a+)?(b+)?(c))*', 'zaacbbbcac'],
  ['(?<=\\$)\\d+(\\.\\d*)?', 'cost $10.53'],
  ['(?<=(\\d+)(\\d+))$', '1053'],
  ['(?<!\\$)\\b\\d+', '$10 20'],
  ['(?=(a+))a*b\\1', 'baaabac'],
  ['(?<y>\\d{4})-(?<m>\\d\\d)', 'x2020-12'],
  ['\\k<x>(?<x>a)', 'a'],
  ['(a)\\2', 'a'],
  ['\\p{Lu}+', 'aÀBc'],
  ['\\p{Script=Greek}+', 'xαβ'],
  ['\\p{L', 'a'],
  ['\\p{Unknown}', 'a'],
  ['\\p{lu}', 'a'],
  ['\\P{RGI_Emoji}', 'a'],
  ['^\\p{RGI_Emoji}$', '👍🏽'],
  ['^\\p{RGI_Emoji_Flag_Sequence}+$', '🇫🇷🇩🇪'],
  ['^[\\p{Emoji_Keycap_Sequence}--\\q{1️⃣}]$', '1️⃣'],
  ['\\p{Script_Extensions=Latn}\\p{General_Category=Letter}\\p{punct}', 'ab!'],
  ['\\p{ASCII}', 'é'],
  ['[\\q{abc|d}]+', 'abcdabc'],
  ['[\\q{abc|ab|}]x', 'abx'],
  ['[^\\q{ab}]', 'x'],
  ['[\\q{ab}--\\q{ab}]', 'ab'],
  ['[a-]', 'a'],
  ['[&&a]', 'a'],
  ['[a&&&b]', 'a'],
  ['[a&b]', '&'],
  ['[a--b-c]', 'a'],
  ['[ab--b]', 'a'],
  ['[\\w--\\d]+', 'a1_'],
  ['a{,5}', 'a'],
  ['a{2,1}', 'a'],
  ['a{2}{3}', 'aaaaaa'],
  ['x*?y', 'xxy'],
  ['{', '{'],
  ['}', '}'],
  [']', ']'],
  ['\\-', '-'],
  ['\\a', 'a'],
  ['\\c', 'c'],
  ['\\cJ', '\n'],
  ['\\01', 'x'],
  ['\\0', '\0'],
  ['\\x4', 'x'],
  ['\\u{110000}', 'x'],
  ['\\u{1F600}', '😀'],
  ['\\uD83D\\uDE00', '😀'],
  ['(?i:a)', 'A'],
  ['(?<a>x)(?<a>y)', 'xy'],
  ['(?=a)*', 'a'],
  ['^*', 'a'],
  ['(?:)*', ''],
  ['(a*)*b', 'aaab'],
  ['(a*)+?b', 'aab'],
  ['^(?:(a)|b)*$', 'ab'],
  ['FOO', 'xfoo', 'vi'],
  ['[a-z]+', 'ABC', 'vi'],
  ['[^a]', 'A', 'vi'],
  ['\\w+', 'ſK', 'vi'],
  ['\\W', 'ſ', 'vi'],
  ['\\bK', 'K', 'vi'],
  ['ß', 'ẞ', 'vi'],
  ['[\\q{AB}]', 'ab', 'vi'],
  ['(a)\\1', 'aA', 'vi'],
  ['\\p{Ll}', 'A', 'vi'],
  ['\\P{Ll}', 'A', 'vi'],
  ['[^\\P{Ll}]', 'A', 'vi'],
];

// Pieces for generated patterns.
const literals = ['a', 'b', 'c', 'A', 'K', 'ſ', 'ß', '/', '-', '_', '1', ' ', ',', '&'];
const escapes = ['\\.', '\\/', '\\d', '\\D', '\\w', '\\W', '\\s', '\\S', '\\x61', '\\u0062',
  '\\u{63}', '\\n', '\\cA', '\\0', '\\p{L}', '\\P{Ll}', '\\p{Lu}', '\\*', '\\('];
const classItems = ['a', 'b-c', 'A-Z', '\\d', '\\w', '\\-', '\\q{ab|c}', '[a-c]', '[^b]', '/',
  '_', '&', '\\p{Ll}', '-', '(', 'ſ'];
const inputAlphabet = ['a', 'b', 'c', 'A', 'B', 'K', 'ſ', 'ß', '/', '-', '_', '1', '2', ' ', '&'];

const klass = () => {
  const negate = chance(0.2) ? '^' : '';
  const first = pick(classItems);
  if (chance(0.3)) {
    const op = pick(['&&', '--']);
    return `[${negate}${first}${op}${pick(classItems)}]`;
  }
  let body = first;
  for (let i = 0; i < 2 && chance(0.5); i++) body += pick(classItems);
  return `[${negate}${body}]`;
};

const quantifier = () => {
  const q = pick(['*', '+', '?', '{2}', '{1,3}', '{0,}']);
  return q + (chance(0.3) ? '?' : '');
};

let groups = 0;
const term = (depth) => {
  const r = random();
  let atom;
  let quantifiable = true;
  if (depth > 2 || r < 0.35) atom = pick(literals);
  else if (r < 0.45) atom = pick(escapes);
  else if (r < 0.55) atom = klass();
  else if (r < 0.6) atom = '.';
  else if (r < 0.75) {
    const kind = pick(['(', '(', '(?:', '(?<g' + groups + '>', '(?=', '(?!', '(?<=', '(?<!']);
    if (kind === '(' || kind.startsWith('(?<g')) groups++;
    quantifiable = !kind.startsWith('(?=') && !kind.startsWith('(?!') && !kind.startsWith('(?<=') &&
      !kind.startsWith('(?<!');
    atom = kind + disjunction(depth + 1) + ')';
  } else if (r < 0.8) {
    atom = pick(['^', '$', '\\b', '\\B']);
    quantifiable = false;
  }
  else if (r < 0.85 && groups > 0) atom = chance(0.5) ? `\\${1 + Math.floor(random() * groups)}` : '\\k<g0>';
  else atom = pick(literals);
  // Quantified assertions are syntax errors; a few stay to check that.
  return chance(quantifiable ? 0.3 : 0.02) ? atom + quantifier() : atom;
};
const alternative = (depth) => {
  let s = '';
  const n = 1 + Math.floor(random() * 3);
  for (let i = 0; i < n; i++) s += term(depth);
  return s;
};
const disjunction = (depth) => {
  let s = alternative(depth);
  if (chance(0.25)) s += '|' + alternative(depth);
  return s;
};

const cases = fixed.map(([p, s, f]) => [p, f ?? 'v', s]);
for (let i = 0; i < count; i++) {
  groups = 0;
  const pattern = disjunction(0);
  let input = '';
  const n = Math.floor(random() * 9);
  for (let j = 0; j < n; j++) input += pick(inputAlphabet);
  cases.push([pattern, chance(0.25) ? 'vi' : 'v', input]);
}

const node = ([pattern, flags, input]) => {
  let re;
  try {
    re = new RegExp(pattern, flags);
  } catch {
    return { error: true };
  }
  const m = re.exec(input);
  if (!m) return { match: null };
  return { index: [...input.slice(0, m.index)].length, groups: [...m].map((g) => g ?? null) };
};

const request = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
const run = spawnSync(batch, { input: request, maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`regex_batch failed: status ${run.status}\n${run.stderr}`);
  process.exit(1);
}
const answers = run.stdout.toString().trimEnd().split('\n').map((l) => JSON.parse(l));
if (answers.length !== cases.length) {
  console.error(`regex_batch answered ${answers.length} of ${cases.length} cases`);
  process.exit(1);
}

// Node 20's engine predates the standard's case folding of class set operations under `vi`
// (every operand folded, complements taken among self-folding code points): with it,
// [[a-c]--a] still matches "A". Where a `vi` class uses -- or &&, we follow the standard.
const nodeDivergence = ([pattern, flags]) =>
  flags === 'vi' && pattern.includes('[') && /--|&&/.test(pattern);

let agreed = 0;
let errors = 0;
const explained = [];
const failures = [];
cases.forEach((c, i) => {
  const canonical = (o) => JSON.stringify(o, Object.keys(o).sort());
  const expected = canonical(node(c));
  const actual = canonical(answers[i]);
  const report = `${JSON.stringify(c)}\n  node: ${expected}\n  ours: ${actual}`;
  if (expected === actual) {
    agreed++;
    if (answers[i].error) errors++;
  } else if (nodeDivergence(c)) {
    explained.push(report);
  } else {
    failures.push(report);
  }
});
if (verbose) console.log(explained.join('\n'));
if (failures.length) console.log(failures.slice(0, 40).join('\n'));
console.log(`regexp differential: ${agreed} / ${cases.length} agree ` +
  `(${errors} syntax errors among them), ${explained.length} known Node divergences, ` +
  `${failures.length} failures, seed ${seed}`);
process.exit(failures.length ? 1 : 0);
