'use strict';
// The opener's link-click script in Chromium with a fake bridge object: which clicks it hands to
// open_url and which it leaves to the browser. A window listener the page adds after the script
// records whether the script prevented the click, then prevents it so that nothing navigates.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch, serve, openPage } = require('./browser.js');

const SCRIPT = path.resolve(__dirname, '..', '..', 'src', 'opener', 'link_click.js');
const OPEN_URL = 'plugin:opener|open_url';

const LINKS = `<!doctype html><meta charset="utf-8"><title>links</title>
<style>a, button, svg { display: block; margin: 2px; }</style>
<a id="blank" target="_blank" href="https://example.com/a?b=c#d">blank</a>
<a id="blank-own" target="_blank" href="/own/page?x=1">own host</a>
<a id="blank-mail" target="_blank" href="mailto:team@example.com">mail</a>
<a id="blank-tel" target="_blank" href="tel:+1-555-0100">phone</a>
<a id="blank-fragment" target="_blank" href="#part">fragment</a>
<a id="blank-attrs" target="_blank" download="x.txt" rel="noopener" href="https://example.com/dl">dl</a>
<a id="blank-inner" target="_blank" href="https://example.com/inner"><span id="inner">inner</span></a>
<div id="host"></div>
<a id="plain" href="https://example.com/plain">plain</a>
<a id="blank-upper" target="_BLANK" href="https://example.com/upper">upper</a>
<a id="self" target="_self" href="https://example.com/self">self</a>
<a id="top" target="_top" href="https://example.com/top">top</a>
<a id="named" target="frame-name" href="https://example.com/named">named</a>
<a id="spaced" target=" _blank " href="https://example.com/spaced">spaced</a>
<a id="no-href" target="_blank">no href</a>
<a id="blank-js" target="_blank" href="javascript:void 0">js</a>
<a id="blank-data" target="_blank" href="data:text/plain,hi">data</a>
<a id="blank-file" target="_blank" href="file:///etc/hostname">file</a>
<a id="blank-prevented" target="_blank" href="https://example.com/prevented">prevented</a>
<div id="stopper"><a id="blank-stopped" target="_blank" href="https://example.com/stopped">stopped</a></div>
<svg width="80" height="20"><a id="svg" href="https://example.com/svg" target="_blank"><rect id="svg-rect" width="80" height="20"/></a></svg>
<script>
  window.clicks = [];
  document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML =
    '<a id="shadow" target="_blank" href="https://example.com/shadow">shadow</a>';
  document.getElementById('blank-prevented').addEventListener('click', (e) => e.preventDefault());
  document.getElementById('stopper').addEventListener('click', (e) => e.stopPropagation());
  for (const type of ['click', 'auxclick']) {
    window.addEventListener(type, (e) => {
      window.clicks.push({ type, prevented: e.defaultPrevented });
      e.preventDefault();
    });
  }
</script>`;

let browser;
let server;

before(async () => {
  browser = await launch();
  server = await serve({ '/links.html': { body: LINKS } });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function linksPage(answers = { [OPEN_URL]: { value: null } }) {
  const opened = await openPage(browser, { answers });
  await opened.page.addInitScript({ path: SCRIPT });
  const errors = [];
  opened.page.on('pageerror', (e) => errors.push(e.message));
  await opened.page.goto(server.origin + '/links.html');
  return { ...opened, errors };
}

// Clicks, then answers what the script sent (open_url calls) and whether it prevented the click.
async function clickAndSee({ page, bridgeLog }, act) {
  const before = (await bridgeLog()).length;
  await page.evaluate(() => (window.clicks = []));
  await act();
  await page.waitForTimeout(50);
  const sent = (await bridgeLog()).slice(before).filter((e) => e.kind === 'invoke');
  const clicks = await page.evaluate(() => window.clicks);
  return { sent, prevented: clicks.some((c) => c.prevented) };
}

const handedOut = (url) => ({ sent: [{ kind: 'invoke', cmd: OPEN_URL, args: { url } }], prevented: true });
const leftAlone = { sent: [], prevented: false };

test('new-window links and Ctrl- or Shift-clicks on web, mail and phone links are handed out', async () => {
  const opened = await linksPage();
  const { page } = opened;
  const origin = server.origin;
  const cases = [
    ['#blank', {}, handedOut('https://example.com/a?b=c#d')],
    ['#blank-own', {}, handedOut(`${origin}/own/page?x=1`)],
    ['#blank-mail', {}, handedOut('mailto:team@example.com')],
    ['#blank-tel', {}, handedOut('tel:+1-555-0100')],
    ['#blank-fragment', {}, handedOut(`${origin}/links.html#part`)],
    ['#blank-attrs', {}, handedOut('https://example.com/dl')],
    ['#inner', {}, handedOut('https://example.com/inner')],
    ['#shadow', {}, handedOut('https://example.com/shadow')],
    ['#plain', { modifiers: ['Control'] }, handedOut('https://example.com/plain')],
    ['#plain', { modifiers: ['Shift'] }, handedOut('https://example.com/plain')],
    ['#self', { modifiers: ['Control'] }, handedOut('https://example.com/self')],
  ];
  for (const [selector, options, expected] of cases) {
    const seen = await clickAndSee(opened, () => page.click(selector, options));
    assert.deepEqual(seen, expected, `${selector} ${JSON.stringify(options)}`);
  }
  // Keyboard activation and a scripted click are clicks like any other.
  await page.focus('#blank');
  assert.deepEqual(await clickAndSee(opened, () => page.keyboard.press('Enter')),
    handedOut('https://example.com/a?b=c#d'));
  assert.deepEqual(await clickAndSee(opened, () => page.evaluate(() => document.getElementById('blank-own').click())),
    handedOut(`${origin}/own/page?x=1`));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('other buttons, Alt and Meta, other targets and other schemes are left to the browser', async () => {
  const opened = await linksPage();
  const { page } = opened;
  const cases = [
    ['#plain', {}],
    ['#blank', { button: 'middle' }],
    ['#blank', { button: 'right' }],
    ['#blank', { modifiers: ['Alt'] }],
    ['#blank', { modifiers: ['Meta'] }],
    ['#plain', { modifiers: ['Control', 'Alt'] }],
    ['#blank-upper', {}],
    ['#self', {}],
    ['#top', {}],
    ['#named', {}],
    ['#spaced', {}],
    ['#no-href', {}],
    ['#blank-js', {}],
    ['#blank-data', {}],
    ['#blank-file', {}],
    ['#svg-rect', {}],
  ];
  for (const [selector, options] of cases) {
    const seen = await clickAndSee(opened, () => page.click(selector, options));
    assert.deepEqual(seen.sent, [], `${selector} ${JSON.stringify(options)}`);
    assert.equal(seen.prevented, false, `${selector} ${JSON.stringify(options)}`);
  }
  assert.deepEqual(opened.errors, []);
  // With Ctrl, an SVG link's href is no text: parsing it throws and the click goes on.
  const svg = await clickAndSee(opened, () => page.click('#svg-rect', { modifiers: ['Control'] }));
  assert.deepEqual(svg, leftAlone);
  assert.equal(opened.errors.length, 1);
  assert.match(opened.errors[0], /URL/);
  await opened.context.close();
});

test('a page that prevents the click or stops it first wins', async () => {
  const opened = await linksPage();
  const prevented = await clickAndSee(opened, () => opened.page.click('#blank-prevented'));
  assert.deepEqual(prevented, { sent: [], prevented: true });
  const stopped = await clickAndSee(opened, () => opened.page.click('#blank-stopped'));
  assert.deepEqual(stopped, leftAlone);
  await opened.context.close();
});

test('a refused open_url still swallows the click, and the script defines no globals', async () => {
  const opened = await linksPage({ [OPEN_URL]: { error: 'Command plugin:opener|open_url not allowed by ACL' } });
  const seen = await clickAndSee(opened, () => opened.page.click('#blank'));
  assert.deepEqual(seen, handedOut('https://example.com/a?b=c#d'));
  assert.equal(opened.page.url(), server.origin + '/links.html');

  const bare = await openPage(browser);
  await bare.page.goto(server.origin + '/links.html');
  const names = (p) => p.evaluate(() => Object.getOwnPropertyNames(window).sort());
  assert.deepEqual(await names(opened.page), await names(bare.page));
  await bare.context.close();
  await opened.context.close();
});
