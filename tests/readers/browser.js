// The system Chromium, driven by puppeteer-core: no browser is downloaded.
//   node browser.js print PAGE.html OUT.pdf A4|Letter
//       prints the page as Chromium's print to PDF does, on that paper
//   node browser.js slides PAGE.html WIDTH HEIGHT SHOTS_DIR
//       shows a slide deck at WIDTH x HEIGHT, see slides() below
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

async function withPage(fn) {
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    // The page must need nothing from outside its own file.
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().startsWith('file:') || request.url().startsWith('data:')) request.continue();
      else { console.error('the page asked for ' + request.url()); request.abort(); }
    });
    page.on('pageerror', (error) => console.error('script error: ' + error.message));
    return await fn(page);
  } finally {
    await browser.close();
  }
}

const url = (file) => 'file://' + path.resolve(file);

async function print(file, out, format) {
  await withPage(async (page) => {
    await page.goto(url(file), { waitUntil: 'load' });
    await page.pdf({ path: out, format, printBackground: true });
  });
}

const [command, ...args] = process.argv.slice(2);
const commands = { print, slides: (...a) => require('./slides_check.js')(withPage, url, ...a) };
if (!commands[command]) {
  console.error('usage: node browser.js print|slides ...');
  process.exit(2);
}
commands[command](...args).catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
