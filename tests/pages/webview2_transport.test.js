'use strict';
// The Windows bridge's page side in Chromium, the engine family of WebView2: a stand-in for
// chrome.webview hands every message a document posts to the test, which answers as the shell
// does, into the frame that sent it (as the runtime posts to a frame's current document).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve } = require('./browser.js');

const SRC = path.resolve(__dirname, '..', '..', 'src');
const raw = (file, name) =>
  fs.readFileSync(path.join(SRC, file), 'utf8').match(new RegExp(`${name} = R"JS\\(([\\s\\S]*?)\\)JS"`))[1];
const TRANSPORT = raw('shell/win32/webview2_page_script.hpp', 'kTransportBefore') +
  raw('bridge/page_script.hpp', 'kPageScript') +
  raw('shell/win32/webview2_page_script.hpp', 'kTransportAfter');
const GONE = 'the document that made this call is gone';

// Every document's chrome.webview: postMessage goes to the test with the sending frame.
function installWebview() {
  const target = new EventTarget();
  target.postMessage = (message) => window.__toShell(JSON.parse(JSON.stringify(message)));
  window.chrome = { webview: target };
}

let browser;
let server;

before(async () => {
  browser = await launch();
  server = await serve({
    '/a.html': { body: '<!doctype html><title>a</title><iframe name="child" src="/child.html"></iframe>' },
    '/child.html': { body: '<!doctype html><title>child</title>' },
    '/other.html': { body: '<!doctype html><title>other</title>' },
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page whose messages land in `inbox` as {frame, message}; `answer` posts into a frame.
async function open() {
  const context = await browser.newContext();
  const page = await context.newPage();
  const inbox = [];
  let wake = () => {};
  await page.exposeBinding('__toShell', ({ frame }, message) => {
    inbox.push({ frame, message });
    wake();
  });
  await page.addInitScript(installWebview);
  await page.addInitScript({ content: TRANSPORT });
  // The first message of the kind from the frame (any frame when none is named).
  const next = async (kind, frame) => {
    for (;;) {
      const i = inbox.findIndex((m) => m.message.quillmere === kind && (!frame || m.frame === frame));
      if (i >= 0) return inbox.splice(i, 1)[0];
      await new Promise((resolve) => (wake = resolve));
    }
  };
  const answer = (frame, message) =>
    frame.evaluate((m) => window.chrome.webview.dispatchEvent(new MessageEvent('message', { data: m })), message);
  await page.goto(server.origin + '/a.html');
  return { context, page, inbox, next, answer };
}

const call = (frame, cmd) =>
  frame.evaluate((c) => { window.__result = window.__quillmereBridge.invoke(c).then(
    (v) => ({ ok: v }), (e) => ({ error: e })); }, cmd);
const result = (frame) => frame.evaluate(() => window.__result);
const settled = (frame) => frame.evaluate(() => Promise.race([window.__result, new Promise((r) => setTimeout(() => r('pending'), 50))]));

test('a document greets once, calls wait for its token, and only answers with its token reach it', async () => {
  const { context, page, inbox, next, answer } = await open();
  const hello = await next('hello', page.mainFrame());
  assert.equal(hello.message.origin, server.origin);
  const child = await next('hello', page.frame('child'));
  assert.notEqual(child.message.nonce, hello.message.nonce);

  await call(page.mainFrame(), 'plugin:app|version');
  await page.waitForTimeout(50);
  assert.deepEqual(inbox.filter((m) => m.message.quillmere === 'call'), []);  // no token yet
  await answer(page.mainFrame(), { quillmere: 'token', nonce: 'not-mine', token: 'stolen' });
  await answer(page.mainFrame(), { quillmere: 'token', nonce: hello.message.nonce, token: 'T1' });
  const sent = await next('call');
  assert.deepEqual(sent.message, { quillmere: 'call', id: 1, token: 'T1',
    payload: JSON.stringify({ cmd: 'plugin:app|version', args: {}, options: null }) });

  await answer(page.mainFrame(), { quillmere: 'reply', token: 'T2', id: 1, ok: true, text: '"forged"' });
  assert.equal(await settled(page.mainFrame()), 'pending');
  await answer(page.mainFrame(), { quillmere: 'reply', token: 'T1', id: 1, ok: true, text: '"0.1.7"' });
  assert.deepEqual(await result(page.mainFrame()), { ok: '0.1.7' });
  await context.close();
});

test('a token the shell refused while the document is current is asked for again, once per call', async () => {
  const { context, page, next, answer } = await open();
  const main = page.mainFrame();
  const first = await next('hello', main);
  await answer(main, { quillmere: 'token', nonce: first.message.nonce, token: 'early' });
  await call(main, 'plugin:app|name');
  const sent = await next('call');
  await answer(main, { quillmere: 'reply', token: 'early', id: sent.message.id, ok: false, text: GONE });
  const again = await next('hello', main);
  assert.notEqual(again.message.nonce, first.message.nonce);
  assert.equal(again.message.origin, server.origin);
  await answer(main, { quillmere: 'token', nonce: again.message.nonce, token: 'late' });
  const resent = await next('call');
  assert.deepEqual([resent.message.id, resent.message.token], [sent.message.id, 'late']);
  await answer(main, { quillmere: 'reply', token: 'late', id: sent.message.id, ok: false, text: GONE });
  assert.deepEqual(await result(main), { error: GONE });
  await context.close();
});

test('channel messages reach the callback only with the document token', async () => {
  const { context, page, next, answer } = await open();
  const main = page.mainFrame();
  const hello = await next('hello', main);
  await answer(main, { quillmere: 'token', nonce: hello.message.nonce, token: 'T1' });
  const id = await main.evaluate(() => {
    window.__got = [];
    return window.__quillmereBridge.transformCallback((m) => window.__got.push(m));
  });
  await answer(main, { quillmere: 'channel', token: 'other', batch: JSON.stringify([[id, { index: 0 }]]) });
  await answer(main, { quillmere: 'channel', token: 'T1', batch: JSON.stringify([[id, { index: 1 }]]) });
  assert.deepEqual(await main.evaluate(() => window.__got), [{ index: 1 }]);
  await context.close();
});
