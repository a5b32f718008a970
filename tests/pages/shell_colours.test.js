'use strict';
// The colours the shell draws itself, measured as WCAG 2.2 measures them: text at least 4.5:1
// and focus rings at least 3:1 against what lies under them. The shell's own pages (offline,
// unreachable, crashed), as the shell assembles them (qm-shell-page), are laid out in Chromium
// and every text compared with the first opaque background behind it; the GTK style sheet goes
// through Chromium's CSS parser, its rings compared with every surface they can sit on (the
// sheet's own bars, and the theme's window and view backgrounds, light and dark).
// The offline page's status line is checked here too: a failed retry is announced there while
// the keyboard stays on Retry.
const { test, before, beforeEach, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('./browser.js');

const ROOT = path.resolve(__dirname, '..', '..');
const { execFileSync } = require('node:child_process');
const GTK_SHEET = fs.readFileSync(path.join(ROOT, 'src/shell/gtk/style/shell.css'), 'utf8');
// Adwaita's window backgrounds (light, dark) and its light view background: what a ring just
// outside a control sits on where the sheet sets no surface of its own.
const THEME_SURFACES = ['rgb(246, 245, 244)', 'rgb(53, 53, 53)', 'rgb(255, 255, 255)'];

let browser;
let page;

before(async () => {
  browser = await launch();
});

beforeEach(async () => {
  page = await (await browser.newContext()).newPage();
});

after(async () => {
  await browser?.close();
});

// Installed in the page: contrast ratios from computed colours.
function installContrast() {
  const rgba = (text) => {
    const m = text.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const channel = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  window.contrast = (a, b) => {
    const [x, y] = [luminance(rgba(a)), luminance(rgba(b))];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };
  window.rgba = rgba;
  // The first opaque background at or above the element (the canvas is white).
  window.surface = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const bg = getComputedStyle(e).backgroundColor;
      const c = rgba(bg);
      if (c && c[3] === 1) return bg;
      if (c && c[3] !== 0) throw new Error(`translucent background ${bg} on ${e.tagName}`);
    }
    return 'rgb(255, 255, 255)';
  };
}

// A shell page as the shell shows it; the test entry names the tool that assembles it.
function shellPage(name, fields) {
  const tool = process.env.QM_SHELL_PAGE;
  assert.ok(tool, 'QM_SHELL_PAGE names the qm-shell-page tool (set by the ctest entry)');
  return execFileSync(tool, [name, ...Object.entries(fields).map(([k, v]) => `${k}=${v}`)],
                      { encoding: 'utf8' });
}

const ADDRESS = 'http://127.0.0.1:9/?desktop=1';
const PAGES = {
  offline: {
    'tab title': 'The workbench cannot be reached – Quillmere',
    title: 'The workbench cannot be reached',
    what: 'The server at 127.0.0.1 refused the connection.',
    address: ADDRESS,
  },
  unreachable: {
    'tab title': 'Quillmere',
    title: 'This site cannot be reached',
    what: 'The server at 127.0.0.1 refused the connection.',
    address: ADDRESS,
  },
  crashed: { 'tab title': 'Quillmere', address: ADDRESS },
};

async function showPage(name) {
  await page.setContent(shellPage(name, PAGES[name]));
  await page.evaluate(installContrast);
}

// Texts that show only in some states are shown first: the offline page's status line after a
// failed retry, the unreachable page's Back with a page to go back to.
const SHOW_ALL = {
  offline: async () => {
    await page.evaluate(() => window.stillFailing('The server at 127.0.0.1 refused the connection.'));
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  },
  unreachable: () => page.evaluate(() => { document.getElementById('back').hidden = false; }),
  crashed: async () => {},
};

for (const name of Object.keys(PAGES)) {
  test(`every text of the ${name} page and the rings of its buttons keep their contrast`,
       async () => {
    await showPage(name);
    await SHOW_ALL[name]();
    const texts = await page.evaluate(() =>
      [...document.querySelectorAll('body *')]
        .filter((el) => [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()))
        .filter((el) => el.tagName !== 'SCRIPT' && el.tagName !== 'STYLE')
        .map((el) => {
          const color = getComputedStyle(el).color;
          return { text: el.textContent.trim().slice(0, 30), ratio: contrast(color, surface(el)) };
        }));
    assert.ok(texts.length >= 5, JSON.stringify(texts));
    for (const t of texts) assert.ok(t.ratio >= 4.5, `${t.text}: ${t.ratio.toFixed(2)}:1`);

    // The ring drawn around each button reached by the keyboard sits outside it, on the card.
    const buttons = await page.evaluate(() => document.querySelectorAll('button').length);
    const rings = new Map();
    for (let i = 0; i < 2 * buttons + 2 && rings.size < buttons; ++i) {
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const b = document.activeElement;
        if (b.tagName !== 'BUTTON') return null;
        const s = getComputedStyle(b);
        return {
          id: b.id,
          style: s.outlineStyle,
          width: parseFloat(s.outlineWidth),
          offset: parseFloat(s.outlineOffset),
          ratio: contrast(s.outlineColor, surface(b.parentElement)),
        };
      });
      if (ring) rings.set(ring.id, ring);
    }
    assert.equal(rings.size, buttons, JSON.stringify([...rings.keys()]));
    for (const ring of rings.values()) {
      assert.ok(ring.style === 'solid' && ring.width >= 2 && ring.offset >= 0, JSON.stringify(ring));
      assert.ok(ring.ratio >= 3, `${ring.id}'s ring: ${ring.ratio.toFixed(2)}:1`);
    }
  });
}

test('the offline page says what happened first, and a failed retry is announced in place',
     async () => {
  await showPage('offline');
  const outline = await page.evaluate(() => ({
    title: document.title,
    headings: [...document.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => h.tagName),
    first: document.querySelector('h1').textContent,
    live: document.getElementById('status').getAttribute('aria-live'),
    autofocus: document.getElementById('retry').autofocus,
  }));
  assert.deepEqual(outline, {
    title: 'The workbench cannot be reached – Quillmere',
    headings: ['H1'],
    first: 'The workbench cannot be reached',
    live: 'polite',
    autofocus: true,
  });
  await page.focus('#retry');
  const status = () => page.evaluate(() => [document.getElementById('status').textContent,
                                            document.getElementById('what').textContent,
                                            document.activeElement.id]);
  await page.evaluate(() => window.trying());
  assert.deepEqual(await status(), ['Trying…', 'The server at 127.0.0.1 refused the connection.',
                                    'retry']);
  // "Trying…" stays a moment even when the answer comes at once.
  await page.evaluate(() => window.stillFailing('The address example.test could not be found.'));
  assert.equal((await status())[0], 'Trying…');
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Trying…');
  const [line, what, focused] = await status();
  assert.match(line, /^Tried again at \d\d?:\d\d.*: The address example.test could not be found\.$/);
  assert.equal(what, 'The address example.test could not be found.');
  assert.equal(focused, 'retry');
});

test('the rings and texts of the GTK style sheet keep their contrast', async () => {
  await page.setContent('<!doctype html><title>sheet</title>');
  await page.evaluate(installContrast);
  const rules = await page.evaluate((css) => {
    // GTK's own properties are dropped by the parser; the colours are standard CSS.
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    return [...sheet.cssRules].map((r) => ({
      selector: r.selectorText,
      background: r.style.getPropertyValue('background-color'),
      color: r.style.getPropertyValue('color'),
      outline: r.style.getPropertyValue('outline-color'),
      border: r.style.getPropertyValue('border-color'),
    }));
  }, GTK_SHEET);
  const colour = (v) => /^(#|rgb)/.test(v);
  const surfaces = [...rules.filter((r) => colour(r.background)).map((r) => r.background),
                    ...THEME_SURFACES];
  const rings = rules.flatMap((r) => [r.outline, r.selector.includes(':focus') ? r.border : '']
    .filter(colour).map((c) => ({ selector: r.selector, c })));
  assert.ok(rings.length >= 2, JSON.stringify(rules));
  for (const { selector, c } of rings) {
    for (const s of surfaces) {
      const ratio = await page.evaluate(([a, b]) => contrast(a, b), [c, s]);
      assert.ok(ratio >= 3, `${selector} ring ${c} on ${s}: ${ratio.toFixed(2)}:1`);
    }
  }
  // A text colour is set with the surface it is drawn on, in the same rule.
  const texts = rules.filter((r) => colour(r.color));
  assert.ok(texts.length >= 1);
  for (const r of texts) {
    assert.ok(colour(r.background), `${r.selector} sets a text colour without its surface`);
    const ratio = await page.evaluate(([a, b]) => contrast(a, b), [r.color, r.background]);
    assert.ok(ratio >= 4.5, `${r.selector} text ${r.color} on ${r.background}: ${ratio.toFixed(2)}:1`);
  }
});
