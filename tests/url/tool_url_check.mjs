// Runs quillmere-tool's url subcommand and checks exit status and output, case by case.
// usage: node tool_url_check.mjs <quillmere-tool executable>
import { spawnSync } from 'node:child_process';

const tool = process.argv[2];
const fullAnswer = {
  href: 'https://user:pa%20ss@example.com/b?q#f', origin: 'https://example.com',
  protocol: 'https:', username: 'user', password: 'pa%20ss', host: 'example.com',
  hostname: 'example.com', port: '', pathname: '/b', search: '?q', hash: '#f',
};
const failure = (text) => JSON.stringify({ failure: text }) + '\n';

// [arguments, exit status, expected stdout (string for exact, RegExp, or null for any)]
const cases = [
  [['url', 'HTTPS://user:pa ss@EXAMPLE.com:443/a/../b?q#f'], 0, JSON.stringify(fullAnswer) + '\n'],
  [['url', '../x', '--base', 'http://h/a/b'], 0, /^\{"href":"http:\/\/h\/x","origin":"http:\/\/h",/],
  [['url', '--base', 'sc://h:8080/a', 'b'], 0, /"href":"sc:\/\/h:8080\/b".*"port":"8080"/],
  [['url', '--base', 'http://h/', '--', '--x'], 0, /"href":"http:\/\/h\/--x"/],
  [['url', '--', '--x', '--base', 'http://h/'], 2, ''],
  [['url', 'x'], 1, failure('relative URL without a base')],
  [['url', 'x', '--base', 'about:blank'], 1, failure('relative URL with a cannot-be-a-base base')],
  [['url', 'x', '--base', 'not a url'], 1, failure('relative URL without a base')],
  [['url', 'http://user@/'], 1, failure('empty host')],
  [['url', 'http://xn--a/'], 1, failure('invalid international domain name')],
  [['url', 'http://h:65536/'], 1, failure('invalid port number')],
  [['url', 'http://1.2.3.256/'], 1, failure('invalid IPv4 address')],
  [['url', 'http://[::1/'], 1, failure('invalid IPv6 address')],
  [['url', 'http://a<b/'], 1, failure('invalid domain character')],
  [['--help'], 0, /url <input> \[--base <url>\]/],
  [['url', '--help'], 0, /^usage: quillmere-tool url <input> \[--base <url>\]/],
  [[], 2, ''],
  [['nope'], 2, ''],
  [['url'], 2, ''],
  [['url', 'a', 'b'], 2, ''],
  [['url', 'a', '--base'], 2, ''],
  [['url', 'a', '--base', 'x', '--base', 'y'], 2, ''],
  [['url', '--bogus', 'a'], 2, ''],
];

let failed = 0;
for (const [args, status, stdout] of cases) {
  const run = spawnSync(tool, args, { encoding: 'utf8' });
  const outputOk = stdout === null ||
    (stdout instanceof RegExp ? stdout.test(run.stdout) : run.stdout === stdout);
  const usageOk = status !== 2 || /usage: quillmere-tool/.test(run.stderr);
  if (run.status !== status || !outputOk || !usageOk) {
    failed++;
    console.log(`FAIL ${JSON.stringify(args)}: status ${run.status} (want ${status})\n` +
      `  stdout ${JSON.stringify(run.stdout)}\n  stderr ${JSON.stringify(run.stderr)}`);
  }
}
console.log(`quillmere-tool url: ${cases.length - failed} / ${cases.length} cases passed`);
process.exit(failed ? 1 : 0);
