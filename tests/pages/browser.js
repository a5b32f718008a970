'use strict';
// Page tests in Chromium: launches Debian's chromium through playwright-core, serves pages from
// a loopback server, and gives pages a fake bridge object that logs, in order, everything the
// page asks of it. The log lives in sessionStorage, so it survives the page's navigations
// within its origin and the test reads it whole at the end.
const http = require('node:http');
const { chromium } = require('playwright-core');

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--headless',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

function launch() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// A server on 127.0.0.1. `routes` maps a path (without query) to {status, type, body} or to a
// function of the request that returns one; other paths get 404. `requests` lists every
// request's path and query, in order of arrival.
async function serve(routes = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    let route = routes[new URL(req.url, 'http://127.0.0.1').pathname];
    if (typeof route === 'function') route = route(req);
    if (!route) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(route.status ?? 200, {
      'content-type': route.type ?? 'text/html; charset=utf-8',
      'cache-control': 'no-store',
    });
    res.end(route.body ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    routes,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Runs in every document before its scripts. `answers` maps a command key to how the fake
// answers it: {value}, {error}, {pending: true} (never settles), and optionally `deliveries`,
// objects sent one per task to the channel named by the `channel` argument before the answer.
// Commands without an answer fail with "no answer for <cmd>".
function installFakeBridge(answers) {
  const KEY = '__qmBridgeLog';
  const entries = () => JSON.parse(sessionStorage.getItem(KEY) || '[]');
  const log = (entry) => sessionStorage.setItem(KEY, JSON.stringify([...entries(), entry]));
  const callbacks = new Map();
  let nextId = 101;

  function deliver(id, payload) {
    log({ kind: 'deliver', id, payload });
    const c = callbacks.get(id);
    if (!c) return;
    if (c.once) callbacks.delete(id);
    c.fn(payload);
  }
  const task = () => new Promise((resolve) => setTimeout(resolve, 0));

  const bridge = {
    async invoke(cmd, args = {}, options) {
      const sent = JSON.parse(JSON.stringify(args)); // as the real bridge serialises them
      log({ kind: 'invoke', cmd, args: sent, ...(options === undefined ? {} : { options }) });
      const answer = answers[cmd];
      if (!answer) throw `no answer for ${cmd}`;
      if (answer.pending) return new Promise(() => {});
      const channel = Number(String(sent[answer.channel ?? 'onEvent']).split(':')[1]);
      for (const d of answer.deliveries ?? []) {
        await task();
        deliver(channel, d);
      }
      await task();
      if ('error' in answer) throw answer.error;
      return answer.value ?? null;
    },
    transformCallback(fn, once = false) {
      const id = nextId++;
      callbacks.set(id, { fn, once: !!once });
      log({ kind: 'callback', id, once: !!once });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
      log({ kind: 'unregister', id });
    },
  };
  Object.defineProperty(window, '__quillmereBridge', { value: Object.freeze(bridge) });
  Object.defineProperty(window, '__fakeBridge', { value: { deliver, log, entries } });

  const confirm = window.confirm.bind(window);
  window.confirm = (message) => {
    const answer = confirm(message);
    log({ kind: 'confirm', message, answer });
    return answer;
  };
  const warn = console.warn.bind(console);
  console.warn = (...args) => {
    log({ kind: 'warn', args: args.map(String) });
    warn(...args);
  };
  log({ kind: 'document', path: location.pathname + location.search, history: history.length });
}

// A new page with the fake bridge; `dialogs` answers the page's dialogs in turn (true accepts),
// and a dialog beyond them fails the test through `unexpected`.
async function openPage(browser, { answers = {}, dialogs = [] } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const queue = [...dialogs];
  const unexpected = [];
  page.on('dialog', (d) => {
    if (!queue.length) {
      unexpected.push(d.message());
      return d.dismiss();
    }
    return queue.shift() ? d.accept() : d.dismiss();
  });
  await page.addInitScript(installFakeBridge, answers);
  const bridgeLog = () => page.evaluate(() => window.__fakeBridge.entries());
  return { context, page, bridgeLog, unexpected };
}

module.exports = { launch, serve, openPage };
