// The web tests' browser: the system's Chromium, headless, driven through
// puppeteer-core (web/package.json), never a browser of its own. The browser
// is found as CHROMIUM (a path) or `chromium` on PATH, and starts with an
// empty profile of its own that is removed afterwards; --no-sandbox only
// when running as root, where Chromium's sandbox cannot start.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The first of `names` that is a program on $PATH, or null.
export function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

export function findChromium() {
  const named = process.env.CHROMIUM;
  if (named) return fs.existsSync(named) ? named : null;
  return onPath(['chromium', 'chromium-browser']);
}

export async function launch(extraArgs = []) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (scripts/install-deps.sh web installs it)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'show-web-profile-'));
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--window-size=800,600', ...extraArgs,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath, args, headless: true, pipe: true, defaultViewport: {width: 800, height: 600},
      ignoreDefaultArgs: ['--enable-automation'], protocolTimeout: 120000,
    });
  } catch (error) {
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
  const close = async () => {
    try {
      await browser.close();
    } finally {
      fs.rmSync(profile, {recursive: true, force: true});
    }
  };
  return {browser, close};
}

// A page that records its console and its failures: lines as "type: text".
// `viewport` is set and `before(page)` run (scripts for every new document)
// before the page loads.
export async function openPage(browser, url, {viewport, before} = {}) {
  const page = await browser.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push({type: m.type(), text: m.text()}));
  page.on('pageerror', (e) => consoleLines.push({type: 'pageerror', text: String(e)}));
  const responses = [];
  page.on('response', (r) => responses.push(r));
  if (viewport) await page.setViewport(viewport);
  if (before) await before(page);
  await page.goto(url, {waitUntil: 'load'});
  return {page, consoleLines, responses};
}
