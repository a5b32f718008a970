'use strict';
// The built-in start page (dist/) in Chromium with a fake bridge object: its document, the
// channel's ordering, and the update prompt flow through to the workbench address. The files
// are served as the test build serves them: the workbench origin replaced by the server's.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve, openPage } = require('./browser.js');

const DIST = path.resolve(__dirname, '..', '..', 'dist');
const SCRIPT = '/assets/index-CopS0g3w.js';
const SHIPPED_ORIGIN = 'https://quillmere.com';

let browser;
let server;

before(async () => {
  browser = await launch();
  server = await serve();
  const file = (name, type) => ({
    type,
    body: fs.readFileSync(path.join(DIST, name), 'utf8').replaceAll(SHIPPED_ORIGIN, server.origin),
  });
  Object.assign(server.routes, {
    '/index.html': file('index.html', 'text/html'),
    [SCRIPT]: file(SCRIPT, 'text/javascript'),
    '/': { body: '<!doctype html><title>workbench</title><p>workbench</p>' },
    '/desktop/corvane-quenlow-setup.exe': { status: 204 },
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const UPDATE = {
  rid: 7,
  currentVersion: '0.1.7',
  version: '0.2.0',
  date: '2025-03-01T08:00:00Z',
  body: 'Fixes',
  rawJson: { version: '0.2.0' },
};

// Runs the start page until it reaches the workbench address and returns its bridge log, with
// channel ids replaced by "ID" once checked against the callbacks the page registered.
async function runFlow(answers, dialogs) {
  const { context, page, bridgeLog, unexpected } = await openPage(browser, { answers, dialogs });
  try {
    await page.goto(server.origin + '/index.html');
    // The installer navigation that step 6 starts is cut short by step 7's replace; waiting
    // can see that abort first, so wait again until the workbench address has loaded.
    for (let attempt = 0; ; attempt++) {
      try {
        await page.waitForURL(server.origin + '/?desktop=1', { waitUntil: 'load' });
        break;
      } catch (e) {
        if (attempt >= 3 || !String(e).includes('ERR_ABORTED')) throw e;
      }
    }
    const log = await bridgeLog();
    assert.deepEqual(unexpected, [], 'dialogs nobody expected');
    const ids = new Set(log.filter((e) => e.kind === 'callback').map((e) => e.id));
    // location.replace: the workbench takes the start page's history entry.
    const lengths = log.filter((e) => e.kind === 'document').map((e) => e.history);
    assert.equal(new Set(lengths).size, 1, `history lengths ${lengths}`);
    return log.map((e) => {
      const out = { ...e };
      if (out.args?.onEvent) {
        const id = Number(out.args.onEvent.replace('__CHANNEL__:', ''));
        assert.ok(ids.has(id), `channel ${out.args.onEvent} was registered`);
        out.args = { ...out.args, onEvent: '__CHANNEL__:ID' };
      }
      if ('id' in out) out.id = 'ID';
      delete out.history;
      return out;
    });
  } finally {
    await context.close();
  }
}

test('the shipped script names the shipped workbench and installer addresses', () => {
  const script = fs.readFileSync(path.join(DIST, SCRIPT), 'utf8');
  assert.ok(script.includes('"https://quillmere.com/?desktop=1"'));
  assert.ok(script.includes('"https://quillmere.com/desktop/corvane-quenlow-setup.exe"'));
});

test('the document: title, texts, styles and one module script', async () => {
  const { context, page } = await openPage(browser, {
    answers: { 'plugin:updater|check': { pending: true } },
  });
  try {
    await page.goto(server.origin + '/');
    await page.goto(server.origin + '/index.html');
    const doc = await page.evaluate(() => {
      const style = (sel) => getComputedStyle(document.querySelector(sel));
      const scripts = [...document.querySelectorAll('script')];
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name=viewport]').content,
        title: document.title,
        main: [...document.body.children].map((e) => e.tagName),
        h1: document.querySelector('main > h1').textContent,
        p: document.querySelector('main > p').textContent,
        scripts: scripts.map((s) => ({
          inHead: s.parentElement === document.head,
          type: s.type,
          src: s.getAttribute('src'),
          crossorigin: s.hasAttribute('crossorigin'),
          inline: s.textContent.trim() !== '',
        })),
        styles: document.querySelectorAll('style').length,
        body: [style('body').display, style('body').placeItems, style('body').backgroundColor],
        html: [style('html').margin, style('html').backgroundColor, style('html').color],
        font: style('body').fontFamily,
        mainAlign: style('main').textAlign,
        h1Style: [style('h1').fontSize, style('h1').margin],
        pStyle: [style('p').fontSize, style('p').margin, style('p').color],
        centred: (() => {
          const r = document.querySelector('main').getBoundingClientRect();
          return Math.abs(r.left + r.width / 2 - innerWidth / 2) < 1 &&
            Math.abs(r.top + r.height / 2 - innerHeight / 2) < 1;
        })(),
      };
    });
    assert.deepEqual(doc, {
      lang: 'zh-CN',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1.0',
      title: 'Quillmere',
      main: ['MAIN'],
      h1: 'Quillmere',
      p: '正在打开线上工作台...',
      scripts: [{ inHead: true, type: 'module', src: SCRIPT, crossorigin: true, inline: false }],
      styles: 1,
      body: ['grid', 'center', 'rgb(7, 18, 15)'],
      html: ['0px', 'rgb(7, 18, 15)', 'rgb(229, 247, 239)'],
      font: '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
      mainAlign: 'center',
      h1Style: ['22px', '0px 0px 8px'],
      pStyle: ['13px', '0px', 'rgb(159, 184, 173)'],
      centred: true,
    });
  } finally {
    await context.close();
  }
});

test('the channel delivers by index and lets go of its callback after the end', async () => {
  const { context, page } = await openPage(browser, {
    answers: { 'plugin:updater|check': { pending: true } },
  });
  try {
    await page.goto(server.origin + '/index.html');
    // Arrivals (index, message or "end") and what the log then shows, in order.
    const cases = [
      {
        name: 'messages 1, 0, then the end marker 2',
        arrivals: [[1, 'b'], [0, 'a'], [2, 'end']],
        seen: ['deliver 1', 'deliver 0', 'handler a', 'handler b', 'deliver 2', 'unregister'],
      },
      {
        name: 'an end marker before the last message',
        arrivals: [[0, 'a'], [2, 'end'], [1, 'b']],
        seen: ['deliver 0', 'handler a', 'deliver 2', 'deliver 1', 'handler b', 'unregister'],
      },
      {
        name: 'the end marker first',
        arrivals: [[2, 'end'], [1, 'b'], [0, 'a']],
        seen: ['deliver 2', 'deliver 1', 'deliver 0', 'handler a', 'handler b', 'unregister'],
      },
      {
        name: 'no messages',
        arrivals: [[0, 'end']],
        seen: ['deliver 0', 'unregister'],
      },
    ];
    for (const { name, arrivals, seen } of cases) {
      const got = await page.evaluate(
        async ({ script, arrivals }) => {
          const fake = window.__fakeBridge;
          const { Channel } = await import(script);
          const before = fake.entries().length;
          const channel = new Channel((m) => fake.log({ kind: 'handler', m }));
          for (const [index, m] of arrivals) {
            fake.deliver(channel.id, m === 'end' ? { index, end: true } : { index, message: m });
          }
          const arg = JSON.parse(JSON.stringify({ onEvent: channel })).onEvent;
          return { arg, id: channel.id, log: fake.entries().slice(before) };
        },
        { script: SCRIPT, arrivals },
      );
      assert.equal(got.arg, '__CHANNEL__:' + got.id, name);
      assert.deepEqual(got.log[0], { kind: 'callback', id: got.id, once: false }, name);
      const steps = got.log.slice(1).map((e) => {
        if (e.kind === 'deliver') return 'deliver ' + e.payload.index;
        if (e.kind === 'handler') return 'handler ' + e.m;
        return e.kind === 'unregister' && e.id === got.id ? 'unregister' : JSON.stringify(e);
      });
      assert.deepEqual(steps, seen, name);
    }
    // Ten messages in reverse order reach the handler in index order.
    const reversed = await page.evaluate(async (script) => {
      const { Channel } = await import(script);
      const got = [];
      const channel = new Channel((m) => got.push(m));
      for (let i = 9; i >= 0; i--) window.__fakeBridge.deliver(channel.id, { index: i, message: i });
      return got;
    }, SCRIPT);
    assert.deepEqual(reversed, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  } finally {
    await context.close();
  }
});

const CHECK = { kind: 'invoke', cmd: 'plugin:updater|check', args: {} };
const DOWNLOAD = {
  kind: 'invoke',
  cmd: 'plugin:updater|download_and_install',
  args: { onEvent: '__CHANNEL__:ID', rid: 7 },
};
const RESTART = { kind: 'invoke', cmd: 'plugin:process|restart', args: {} };
const CHANNEL = { kind: 'callback', id: 'ID', once: false };
const PROMPT = '发现新版本 0.2.0，是否现在在线更新？';
const CHECK_FAILED = '检测到当前可能不是最新版。\n自动更新检测失败。\n是否打开最新版安装包下载页面？';
const INSTALL_FAILED = '发现新版本 0.2.0。\n自动更新安装失败。\n是否打开最新版安装包下载页面？';
const start = { kind: 'document', path: '/index.html' };
const workbench = { kind: 'document', path: '/?desktop=1' };
const confirm = (message, answer) => ({ kind: 'confirm', message, answer });
const warn = (text, error) => ({ kind: 'warn', args: [text, error] });
const openInstaller = () => ({
  kind: 'invoke',
  cmd: 'plugin:opener|open_url',
  args: { url: server.origin + '/desktop/corvane-quenlow-setup.exe' },
});
const PROGRESS = [
  { index: 1, message: { event: 'Progress', data: { chunkLength: 10 } } },
  { index: 0, message: { event: 'Started', data: { contentLength: 10 } } },
  { index: 2, message: { event: 'Finished' } },
  { index: 3, end: true },
];
const delivered = PROGRESS.map((payload) => ({ kind: 'deliver', id: 'ID', payload }));

const flows = [
  {
    name: 'no update: straight to the workbench, no dialog',
    answers: { 'plugin:updater|check': { value: null } },
    dialogs: [],
    log: () => [start, CHECK, workbench],
  },
  {
    name: 'update declined: no fallback prompt',
    answers: { 'plugin:updater|check': { value: UPDATE } },
    dialogs: [false],
    log: () => [start, CHECK, confirm(PROMPT, false), workbench],
  },
  {
    name: 'failed check: one warning, the three-line prompt, declined',
    answers: { 'plugin:updater|check': { error: 'Could not fetch a valid release JSON' } },
    dialogs: [false],
    log: () => [
      start,
      CHECK,
      warn('[Corvane Desktop] update check failed:', 'Could not fetch a valid release JSON'),
      confirm(CHECK_FAILED, false),
      workbench,
    ],
  },
  {
    name: 'failed check, installer page accepted: the system opens it',
    answers: {
      'plugin:updater|check': { error: 'offline' },
      'plugin:opener|open_url': { value: null },
    },
    dialogs: [true],
    log: () => [
      start,
      CHECK,
      warn('[Corvane Desktop] update check failed:', 'offline'),
      confirm(CHECK_FAILED, true),
      openInstaller(),
      workbench,
    ],
  },
  {
    name: 'installer page accepted but the system cannot open it: the page goes there itself',
    answers: {
      'plugin:updater|check': { error: 'offline' },
      'plugin:opener|open_url': { error: 'Not allowed to open url' },
    },
    dialogs: [true],
    log: () => [
      start,
      CHECK,
      warn('[Corvane Desktop] update check failed:', 'offline'),
      confirm(CHECK_FAILED, true),
      openInstaller(),
      warn('[Corvane Desktop] failed to open latest installer:', 'Not allowed to open url'),
      workbench,
    ],
  },
  {
    name: 'failed installation: the fallback prompt names the version',
    answers: {
      'plugin:updater|check': { value: UPDATE },
      'plugin:updater|download_and_install': { error: 'signature mismatch' },
    },
    dialogs: [true, false],
    log: () => [
      start,
      CHECK,
      confirm(PROMPT, true),
      CHANNEL,
      DOWNLOAD,
      warn('[Corvane Desktop] update install failed:', 'signature mismatch'),
      confirm(INSTALL_FAILED, false),
      workbench,
    ],
  },
  {
    name: 'installed: progress arrives on the channel, then restart',
    answers: {
      'plugin:updater|check': { value: UPDATE },
      'plugin:updater|download_and_install': { value: null, deliveries: PROGRESS },
      'plugin:process|restart': { value: null },
    },
    dialogs: [true],
    log: () => [
      start,
      CHECK,
      confirm(PROMPT, true),
      CHANNEL,
      DOWNLOAD,
      ...delivered.slice(0, 3),
      delivered[3],
      { kind: 'unregister', id: 'ID' },
      RESTART,
      workbench,
    ],
  },
  {
    name: 'failed restart counts as a failed installation',
    answers: {
      'plugin:updater|check': { value: UPDATE },
      'plugin:updater|download_and_install': { value: null },
      'plugin:process|restart': { error: 'cannot restart' },
    },
    dialogs: [true, false],
    log: () => [
      start,
      CHECK,
      confirm(PROMPT, true),
      CHANNEL,
      DOWNLOAD,
      RESTART,
      warn('[Corvane Desktop] update install failed:', 'cannot restart'),
      confirm(INSTALL_FAILED, false),
      workbench,
    ],
  },
];

for (const flow of flows) {
  test(`flow: ${flow.name}`, async () => {
    const log = await runFlow(flow.answers, flow.dialogs);
    assert.deepEqual(log, flow.log());
  });
}
