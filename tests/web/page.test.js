// Drives the web page in headless Chromium through a user's steps and holds
// what it gives against the console program: every example print (and its
// twins in other encodings) with every bundled template and with an uploaded
// one, the downloaded file's name and bytes, the messages and the exit code
// the same as the console program's for the same files; inputs that are
// missing or break the run; no request beyond the page's own files and no
// policy refusal, in the page or in its workers; a large print's messages
// shown while the run goes on, and Cancel. What the page shows a user: the
// result in plain words (a failure as an error with the program's fatal
// lines), a preview of every result (a ZIP of song files as its list of
// files and the first one's text) (an RTF document's words as pandoc
// reads them), a web page printed to PDF on A4 and Letter with every
// title and lyric line and no stanza split, a slide deck presented full
// screen with the deck's own slides and keys, and at a phone's size the
// controls and messages in view. The page is tried served over http (as a
// folder and as one file) and opened from disk (the same two). Ends with
// "N passed, N failed".
//
// node page.test.js NATIVE_LYRAFOLD WEB_BUILD_DIR [WORK_DIR]
//   SCREENSHOTS=DIR also saves the README's pictures of the page there:
//   web-page.png (a desktop after a conversion), web-phone.png and
//   web-print.png (the first page of the print preview).
'use strict';
const { spawn, spawnSync, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const crypto = require('crypto');

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  console.log('SKIP: puppeteer-core is not installed (cd tests/web && npm ci)');
  process.exit(77);
}

const [nativeArg, webArg, workArg] = process.argv.slice(2);
if (!webArg) {
  console.error('usage: node page.test.js NATIVE_LYRAFOLD WEB_BUILD_DIR [WORK_DIR]');
  process.exit(2);
}
const native = path.resolve(nativeArg);
const webBuild = path.resolve(webArg);
const source = path.resolve(__dirname, '..', '..');
const work = path.resolve(workArg || path.join(webBuild, 'page-test'));

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log('FAIL ' + name + (detail ? ': ' + detail : ''));
  }
}

// Text as the page shows it: each line as UTF-8 where it is valid, else as
// Windows-1252.
const utf8 = new TextDecoder('utf-8', { fatal: true });
// Node's decoder takes windows-1252 as Latin-1; the browser's, as the code
// page it is, with its own letters at 0x80 to 0x9F.
const cp1252High = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';
const latin = {
  decode: (bytes) => Array.from(bytes, (b) => (b >= 0x80 && b < 0xa0 ? cp1252High[b - 0x80] : String.fromCharCode(b))).join(''),
};
function decodeLines(bytes) {
  let text = '';
  let start = 0;
  for (let i = 0; i <= bytes.length; i++) {
    if (i === bytes.length || bytes[i] === 10) {
      const line = bytes.subarray(start, Math.min(i + 1, bytes.length));
      if (line.length) {
        try {
          text += utf8.decode(line);
        } catch (e) {
          text += latin.decode(line);
        }
      }
      start = i + 1;
    }
  }
  return text;
}

// A document's words as lines: no table borders (pandoc draws a table's
// cells in a box of | and +---+), every run of blanks one space, no empty
// line.
function plainLines(text) {
  return (text || '').split('\n')
    .filter((l) => !/^\s*\+[-=:+]+\+\s*$/.test(l))
    .map((l) => l.replace(/^\s*\| ?/, '').replace(/ ?\|\s*$/, '').replace(/[\s\u00a0]+/g, ' ').trim())
    .filter((l) => l);
}

// An RTF document's words as pandoc reads them, or null without pandoc
// (a failure in CI, where .ci/run installs it).
const pandocRead = new Map();
let pandocMissing = false;
function rtfWords(bytes) {
  const key = crypto.createHash('sha256').update(bytes).digest('hex');
  if (!pandocRead.has(key)) {
    const r = spawnSync('pandoc', ['-f', 'rtf', '-t', 'plain', '--wrap=none'], { input: bytes, maxBuffer: 1 << 28 });
    if (r.error || r.status !== 0) {
      if (!pandocMissing) check('pandoc reads the RTF results', process.env.CI !== 'true', String(r.error || r.stderr));
      if (!pandocMissing) console.log('NOTE: without pandoc, the RTF previews are not held against a reader\'s words');
      pandocMissing = true;
      return null;
    }
    pandocRead.set(key, plainLines(r.stdout.toString('utf8')));
  }
  return pandocRead.get(key);
}

function fresh(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The time of every run, the console's and the page's: SOURCE_DATE_EPOCH in
// the console's environment, the same in the page's address. The files a
// template that writes a file a song makes hold it.
const epoch = '1798790400';
const epochFragment = '#SOURCE_DATE_EPOCH=' + epoch;

function writesSongFiles(template) {
  return /^%!song-files(?:[ \t]|\r?$)/im.test(fs.readFileSync(template, 'latin1'));
}

// The names and bytes of the files in a ZIP stored without compression,
// read by its central directory.
function zipFiles(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const files = [];
  for (let k = 0, at = bytes.readUInt32LE(end + 16); k < bytes.readUInt16LE(end + 10); k++) {
    const nameLength = bytes.readUInt16LE(at + 28);
    const local = bytes.readUInt32LE(at + 42);
    const start = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    files.push({ name: bytes.toString('utf8', at + 46, at + 46 + nameLength),
      bytes: bytes.subarray(start, start + bytes.readUInt32LE(at + 20)) });
    at += 46 + nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  return files;
}

let runs = 0;
// The console program on the same files: the print by its name in a folder
// of its own (absent when print is null), the template by its path. A
// template that writes a file a song writes them into the ZIP the page
// offers, named as the page names it: the folder's name with .zip.
function nativeRun(print, printName, template) {
  const dir = fresh(path.join(work, 'native', String(runs++)));
  if (print) fs.copyFileSync(print, path.join(dir, printName));
  const argName = (name) => (name.startsWith('-') ? './' + name : name);
  const stem = (name) => name.split('.')[0];
  const zip = writesSongFiles(template) ? ['-o', argName(stem(printName) + '-' + stem(path.basename(template)) + '.zip')] : [];
  const r = spawnSync(native, ['-c', template].concat(zip, [argName(printName)]),
    { cwd: dir, maxBuffer: 1 << 30, env: Object.assign({}, process.env, { SOURCE_DATE_EPOCH: epoch }) });
  const written = fs.readdirSync(dir).filter((n) => n !== printName);
  return {
    code: r.status,
    messages: decodeLines(r.stderr),
    name: written[0] || null,
    bytes: written[0] ? fs.readFileSync(path.join(dir, written[0])) : null,
  };
}

// The prints: every example print, and the twins of the multilingual one in
// its other encodings when the script that makes them is there.
function prints() {
  const list = fs.readdirSync(path.join(source, 'examples'))
    .filter((n) => n.endsWith('.txt')).sort().map((n) => path.join(source, 'examples', n));
  const twins = path.join(source, 'tests', 'make_twins.py');
  const hymns = path.join(source, 'examples', 'hymns.txt');
  if (fs.existsSync(twins) && fs.existsSync(hymns)) {
    const dir = fresh(path.join(work, 'twins'));
    const r = spawnSync('python3', [twins, dir, hymns], { encoding: 'utf8' });
    if (r.status !== 0) {
      check('making the encoded twins of hymns.txt', false, r.stderr || r.error);
    } else {
      for (const n of fs.readdirSync(dir).sort()) list.push(path.join(dir, n));
    }
  }
  return list;
}

function bundledTemplates() {
  const names = fs.readdirSync(path.join(source, 'examples')).filter((n) => n.endsWith('.dat')).sort();
  return ['lyrafold.dat'].concat(names.filter((n) => n !== 'lyrafold.dat'));
}

// An uploaded template: a small web page that also names a style sheet and
// an image on the test's own server, which neither page nor preview may load.
function ownTemplate(port) {
  const file = path.join(work, 'own page.dat');
  fs.writeFileSync(file, [
    'A template of the user\'s own: the songs as a small web page.',
    '%Schedule',
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title>%S</title>',
    `<link rel="stylesheet" href="http://127.0.0.1:${port}/tracker.css"></head>`,
    `<body><h1>%S</h1><img src="http://127.0.0.1:${port}/tracker.png" alt="">`,
    '%C</body></html>',
    '%\\',
    '%Song',
    '<h2>%T</h2>',
    '%s<p>%A</p>',
    '%\\',
    '%Stanza',
    '<p>%z</p>',
    '%\\',
    '%Line',
    '<br>',
    '',
    '%\\',
    '%!text html',
    '',
  ].join('\n'));
  return file;
}

// Sections that each name the next one three times, twenty deep: the
// program stops such a run instead of working at it for years.
function runawayTemplate() {
  const letters = 'DEFGHIJKMNOPQRUVWXYZ';
  const lines = ['%Schedule', 'start %D', '%\\'];
  for (let i = 0; i < letters.length; i++) {
    const next = letters[i + 1];
    if (next) lines.push('%' + letters[i], '%' + next + '%' + next + '%' + next, '%\\');
    else lines.push('%' + letters[i], '%\\');
  }
  const file = path.join(work, 'runaway.dat');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

function startServer(root) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, 'serve.js'), root], { stdio: ['ignore', 'pipe', 'inherit'] });
    const log = [];
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = /^port (\d+)$/.exec(line);
      if (m) resolve({ child, port: Number(m[1]), log });
      else log.push(line);
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}

function chromiumPath() {
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch (e) {
    return '';
  }
}

// One tab on the page, with what it requested and what its policy refused.
async function openPage(browser, url, options = {}) {
  const page = await browser.newPage();
  if (options.viewport) await page.setViewport(options.viewport);
  const requests = [];
  const failed = new Set();
  const errors = [];
  page.on('request', (r) => requests.push(r));
  page.on('requestfailed', (r) => failed.add(r));
  page.on('pageerror', (e) => errors.push(String(e)));
  // The program runs in a worker made from a blob of script: every such
  // blob gets a prelude that passes the worker's policy refusals to the page
  // (and, for workerPrelude, the test's own code run first in the worker).
  // workersMade counts the workers made.
  await page.evaluateOnNewDocument((extra) => {
    window.policyViolations = [];
    window.workersMade = 0;
    document.addEventListener('securitypolicyviolation', (e) => window.policyViolations.push(e.violatedDirective + ' ' + e.blockedURI));
    const prelude = "self.addEventListener('securitypolicyviolation', (e) => postMessage({ type: 'test-violation', " +
      "text: e.violatedDirective + ' ' + e.blockedURI }));\n" + extra + '\n';
    const RealBlob = Blob;
    window.Blob = class extends RealBlob {
      constructor(parts, options) {
        super(options && options.type === 'text/javascript' ? [prelude].concat(parts) : parts, options);
      }
    };
    const RealWorker = Worker;
    window.Worker = class extends RealWorker {
      constructor(url, options) {
        super(url, options);
        window.workersMade++;
        this.addEventListener('message', (e) => {
          if (e.data && e.data.type === 'test-violation') window.policyViolations.push('worker: ' + e.data.text);
        });
      }
    };
  }, options.workerPrelude || '');
  await page.goto(url + epochFragment);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return { page, requests, failed, errors };
}

let downloads = 0;
// Converts with what the page holds, after choosing the print and the
// template given; returns what the page shows and the downloaded file.
async function convert(cdp, page, { print, template, own }) {
  if (print) await (await page.$('#print')).uploadFile(print);
  if (own) await (await page.$('#own-template')).uploadFile(own);
  if (template) await page.click(`input[name="template"][value="${template}"]`);
  else await page.click('#template-own');
  await page.click('#convert-button');
  return ended(cdp, page);
}

// What the page shows once the run under way has ended, and the file
// downloaded from it.
async function ended(cdp, page) {
  await page.waitForFunction(() => document.getElementById('status').dataset.exitCode !== undefined, { timeout: 60000 });
  const shown = await page.evaluate(() => {
    const link = document.getElementById('download');
    const preview = document.getElementById('preview');
    const srcdoc = preview.hidden ? null : preview.getAttribute('srcdoc');
    const pre = srcdoc && preview.dataset.kind !== 'html' && preview.dataset.kind !== 'slides' ?
      new DOMParser().parseFromString(srcdoc, 'text/html').querySelector('pre') : null;
    const text = (id) => (document.getElementById(id).hidden ? '' : document.getElementById(id).textContent);
    return {
      code: document.getElementById('status').dataset.exitCode,
      status: document.getElementById('status').textContent,
      summary: text('summary'),
      alerts: text('alerts'),
      outcome: document.getElementById('outcome').className,
      inDetails: !!document.getElementById('messages').closest('details'),
      messages: document.getElementById('messages').textContent,
      name: link.hidden ? null : link.download,
      preview: srcdoc,
      previewKind: preview.dataset.kind || null,
      previewText: pre ? pre.textContent : null,
      previewFiles: preview.dataset.files ? JSON.parse(preview.dataset.files) : null,
      previewNote: text('preview-note'),
      buttons: ['print-button', 'present-button'].filter((id) => !document.getElementById(id).hidden),
      sandbox: preview.getAttribute('sandbox'),
    };
  });
  shown.bytes = null;
  if (shown.name) {
    const dir = fresh(path.join(work, 'downloads', String(downloads++)));
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
    const done = new Promise((resolve) => {
      const listen = (e) => {
        if (e.state === 'completed' || e.state === 'canceled') {
          cdp.off('Browser.downloadProgress', listen);
          resolve(e.state);
        }
      };
      cdp.on('Browser.downloadProgress', listen);
    });
    // Headless Chromium now and then lets a click on a download link start
    // nothing (no progress event, no file, in 15 s): the click is made once
    // more then, and what it downloads is judged the same way.
    let state = 'timeout';
    for (let tries = 0; tries < 2 && state === 'timeout' && fs.readdirSync(dir).length === 0; ++tries) {
      await page.click('#download');
      state = await Promise.race([done, new Promise((r) => setTimeout(() => r('timeout'), 15000))]);
    }
    const files = fs.readdirSync(dir);
    shown.downloaded = files[0] || null;
    shown.bytes = state === 'completed' && files.length === 1 ? fs.readFileSync(path.join(dir, files[0])) : null;
  }
  return shown;
}

// What a run must show against the console program's run on the same files.
function compare(name, shown, expected, options = {}) {
  const differences = [];
  if (shown.code !== String(expected.code)) differences.push(`exit code ${shown.code}, console ${expected.code}`);
  if (shown.messages !== expected.messages)
    differences.push(`messages ${JSON.stringify(shown.messages.slice(0, 300))}, console ${JSON.stringify(expected.messages.slice(0, 300))}`);
  if (shown.name !== expected.name) differences.push(`output named ${shown.name}, console ${expected.name}`);
  if (shown.name && shown.downloaded !== expected.name) differences.push(`downloaded as ${shown.downloaded}`);
  if (expected.bytes && !(shown.bytes && Buffer.compare(shown.bytes, expected.bytes) === 0))
    differences.push(`downloaded ${shown.bytes ? shown.bytes.length : 'no'} bytes, console ${expected.bytes.length}`);
  if (!options.noPreviewCheck && shown.name && expected.code === 0) {
    const ext = path.extname(shown.name).toLowerCase();
    const wanted = ext === '.html' ? 'html' : ext === '.rtf' ? 'rtf' : ext === '.zip' ? 'zip' : 'text';
    const deck = wanted === 'html' && /<section class="slide/.test(decodeLines(expected.bytes));
    if (expected.bytes.length > 4 << 20) {
      if (shown.preview !== null || !/too large/.test(shown.previewNote)) differences.push('a large result previewed');
    } else if (shown.preview === null) differences.push('no preview');
    else if (shown.previewKind !== (deck ? 'slides' : wanted)) differences.push(`previewed as ${shown.previewKind}`);
    else if (wanted === 'html' && shown.preview !== decodeLines(expected.bytes)) differences.push('the preview is not the page');
    else if (wanted === 'zip') {
      // The files in the ZIP, listed, and the first one's text.
      const files = zipFiles(expected.bytes);
      if (!files.length || JSON.stringify(shown.previewFiles) !== JSON.stringify(files.map((f) => f.name)))
        differences.push(`the preview lists ${JSON.stringify(shown.previewFiles)}, the ZIP holds ${JSON.stringify(files.map((f) => f.name))}`);
      else if (shown.previewText !== files[0].bytes.toString('utf8').replace(/\r\n?/g, '\n'))
        differences.push('the preview is not the first file\'s text');
      const openLyrics = /xmlns="http:\/\/openlyrics\.info\/namespace\//.test(files.length ? files[0].bytes.toString('utf8') : '');
      const words = `(${files.length} ${files.length === 1 ? 'song' : 'songs'}, ${openLyrics ? 'OpenLyrics files for presentation programs' : ''}`;
      if (!shown.summary.startsWith('Made ' + shown.name + ' ' + words)) differences.push(`the result says ${JSON.stringify(shown.summary)}`);
    }
    else if (wanted === 'text' && shown.previewText !== decodeLines(expected.bytes).replace(/\r\n?/g, '\n'))
      differences.push('the preview is not the text');
    else if (wanted === 'rtf') {
      const words = rtfWords(expected.bytes);
      // pandoc reads a character beyond the first 65,536, which RTF writes
      // as the two halves of its UTF-16 form, as two replacement marks.
      const shownWords = plainLines(shown.previewText).map((l) => l.replace(/[\u{10000}-\u{10ffff}]/gu, '\ufffd\ufffd'));
      if (words && JSON.stringify(shownWords) !== JSON.stringify(words)) {
        const at = shownWords.findIndex((l, i) => l !== words[i]);
        differences.push(`the preview's words differ from pandoc's at line ${at + 1}: ${JSON.stringify(shownWords[at])}, pandoc ${JSON.stringify(words[at])}`);
      }
      if (!/Word or LibreOffice/.test(shown.previewNote)) differences.push('no word about opening the RTF file');
    }
    const buttons = wanted !== 'html' ? '[]' : deck ? '["present-button"]' : '["print-button"]';
    if (JSON.stringify(shown.buttons) !== buttons) differences.push(`buttons ${JSON.stringify(shown.buttons)}`);
    if (shown.sandbox !== '') differences.push(`the preview's sandbox is ${JSON.stringify(shown.sandbox)}`);
  }
  // In plain words: a run that made its file says what it made, from which
  // print, with which template; any other is an error, the program's fatal
  // lines in view and no "Done". The program's own lines are in the details.
  if (options.print && options.template) {
    if (expected.code === 0) {
      const said = [shown.name, options.print, options.template].filter((w) => !shown.summary.includes(w));
      if (!/^Done/.test(shown.status) || said.length) differences.push(`the result says ${JSON.stringify(shown.status + ' ' + shown.summary)}`);
      const warnings = expected.messages.split('\n').filter((l) => l.startsWith('Warning'));
      if (warnings.some((l) => !shown.alerts.includes(l))) differences.push(`the warnings are not in view: ${JSON.stringify(shown.alerts)}`);
    } else {
      const fatal = expected.messages.split('\n').filter((l) => l.startsWith('Fatal'));
      if (/Done/.test(shown.status + shown.summary) || !/\berror\b/.test(shown.outcome) || !fatal.length ||
        fatal.some((l) => !shown.alerts.includes(l)))
        differences.push(`the failure is shown as ${JSON.stringify([shown.outcome, shown.status, shown.alerts])}`);
    }
    if (/\/templates\/|\/work\//.test(shown.status + shown.summary)) differences.push('the plain words name the module\'s folders');
    if (!shown.inDetails) differences.push('the program\'s lines are not in the details');
  }
  check(name, differences.length === 0, differences.join('; '));
}

async function checkTemplateList(label, page) {
  const listed = await page.evaluate(() => Array.from(document.querySelectorAll('#templates .choice')).map((row) => ({
    name: row.querySelector('input').value,
    description: row.querySelector('.description').textContent,
    label: row.querySelector('label').textContent,
  })));
  const names = bundledTemplates();
  const problems = [];
  if (JSON.stringify(listed.map((t) => t.name)) !== JSON.stringify(names))
    problems.push(`listed ${listed.map((t) => t.name).join(' ')}, examples/ holds ${names.join(' ')}`);
  for (const t of listed) {
    const first = fs.readFileSync(path.join(source, 'examples', t.name), 'utf8').split(/\r?\n/)[0];
    const wanted = first.startsWith(t.name + ':') ? first.slice(t.name.length + 1).trim() : first.trim();
    if (!t.description || t.description !== wanted) problems.push(`${t.name} described as ${JSON.stringify(t.description)}`);
  }
  check(label + ': the bundled templates, each with its line', problems.length === 0, problems.join('; '));
}

// Nothing but the page's own files was asked for; a previewed result's
// style sheet and image (the uploaded template names them) were refused by
// the policy the preview inherits; and the policy refuses a connection the
// page itself might try.
async function checkPrivate(label, tab, allowed, previewed) {
  // A request's address without the page's fragment (the run's time).
  const beyond = tab.requests.filter((r) => !allowed(r.url().replace(/#.*$/, '')) && !/^(data|blob|about):/.test(r.url()));
  const refused = beyond.filter((r) => tab.failed.has(r) && r.frame() !== tab.page.mainFrame());
  const made = beyond.filter((r) => !refused.includes(r));
  check(label + ': no request beyond the page\'s own files', made.length === 0, made.map((r) => r.url()).join(' '));
  if (previewed) check(label + ': the preview\'s requests were refused', refused.length > 0, 'none seen');
  const before = await tab.page.evaluate(() => window.policyViolations.slice());
  check(label + ': the page tried nothing its policy refuses', before.length === 0, before.join(' '));
  const blocked = await tab.page.evaluate((u) => fetch(u).then(() => 'sent', () => 'refused'), tab.page.url());
  // The report of a refusal comes as an event of its own, which may follow
  // the refused fetch by a moment: it is waited for (up to 2 s).
  const violations = await tab.page.evaluate(async (n) => {
    for (let waited = 0; window.policyViolations.length <= n && waited < 2000; waited += 50)
      await new Promise((r) => setTimeout(r, 50));
    return window.policyViolations.slice();
  }, before.length);
  check(label + ': the policy refuses a connection', blocked === 'refused' && violations.length === before.length + 1 &&
    violations[violations.length - 1].startsWith('connect-src'), blocked + ' ' + violations.join(' '));
  // A worker of the page's (as each run is) inherits the policy: it may
  // connect nowhere either.
  const fromWorker = await tab.page.evaluate((u) => new Promise((resolve) => {
    const text = `fetch(${JSON.stringify(u)}).then(() => postMessage('sent'), () => postMessage('refused'));`;
    const worker = new Worker(URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
    const seen = [];
    worker.onmessage = (e) => {
      seen.push(e.data);
      if (e.data === 'refused') setTimeout(() => resolve(seen), 500);
      else if (typeof e.data === 'string') resolve(seen);
    };
    setTimeout(() => resolve(seen.concat(['no answer'])), 5000);
  }).then((seen) => seen.filter((m) => typeof m === 'string')), tab.page.url());
  const workerViolations = (await tab.page.evaluate(() => window.policyViolations.slice())).slice(violations.length);
  check(label + ': the policy refuses a worker\'s connection', fromWorker[fromWorker.length - 1] === 'refused' &&
    workerViolations.length === 1 && workerViolations[0].startsWith('worker: connect-src'),
    JSON.stringify(fromWorker) + ' ' + workerViolations.join(' '));
  check(label + ': no script error', tab.errors.length === 0, tab.errors.join(' '));
}

// A print of many songs, long enough that converting it takes the program
// a while: songs each with a title, a stanza and credit lines.
function largePrint(file, songs) {
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, 'Schedule Detail for Service on Sunday, 3 January 2027, Evening Worship.\n\n');
  let chunk = '';
  for (let i = 1; i <= songs; i++) {
    chunk += `     Song number ${i}\n     Verse 1\n`;
    for (let j = 1; j <= 4; j++) chunk += `     Line ${j} of song ${i}, sung slowly and with care\n`;
    chunk += `\n     Author ${i}                                  Public Domain\n` +
      `     Words ${i}                                     Song ${i} of ${songs}\n\n`;
    if (chunk.length > 1 << 20) {
      fs.writeSync(out, chunk);
      chunk = '';
    }
  }
  fs.writeSync(out, chunk);
  fs.closeSync(out);
}

// Conversions in a row on one page, each as on the console: different
// prints and templates, a failing run between them, and a print gone when
// the run before had one of the same name (a file left by that run would
// be converted instead). The worker that listed the templates does them
// all.
async function inARow(cdp, page, printList, own, runaway) {
  const example = (name) => path.join(source, 'examples', name);
  const gone = path.join(work, 'gone.txt');
  const steps = [
    { print: printList[0], template: 'lyrafold.dat' },
    { print: printList[printList.length - 1], template: 'html.dat' },
    { print: printList[0], own: runaway, noPreviewCheck: true },
    { print: printList[1], template: 'slides.dat' },
    { print: gone, template: 'plain.dat' },
    { print: gone, template: 'plain.dat', gone: true },
    { print: printList[1], own: own },
    { print: printList[0], template: 'chordpro.dat' },
  ];
  for (const step of steps) {
    const name = path.basename(step.print);
    const template = step.template || path.basename(step.own);
    if (step.print === gone) fs.copyFileSync(printList[0], gone);
    if (step.gone) {
      await (await page.$('#print')).uploadFile(gone);
      fs.rmSync(gone);
      delete step.print;
    }
    compare(`in a row: ${name}${step.gone ? ' (gone)' : ''} with ${template}`, await convert(cdp, page, step),
      nativeRun(step.print || null, name, step.own || example(step.template)),
      { print: name, template, noPreviewCheck: step.noPreviewCheck });
  }
  const made = await page.evaluate(() => window.workersMade);
  check('in a row: one worker for the templates and every conversion', made === 1, made + ' workers');
}

// A large print: the first title is on the page while the run is still
// under way (and the page answers meanwhile), and in the end the messages
// and the output are the console's. Cancel stops the same run, and the
// page converts the next prints as if nothing happened. Before the large
// print, conversions in a row on the same page. The large print is run by
// the worker that ran them (the program's memory does not grow with the
// print); a new worker comes after the Cancel and after a run that took
// much memory (which the page gives back), none between.
async function whileItRuns(browser, cdp, base, printList, own, runaway) {
  const print = printList[0];
  const large = path.join(work, 'large.txt');
  largePrint(large, 150000);
  const tab = await openPage(browser, base + '/page/index.html');
  const page = tab.page;
  await inARow(cdp, page, printList, own, runaway);
  const workers = () => page.evaluate(() => window.workersMade);
  const firstTitle = async () => {
    const seen = await page.waitForFunction(() => {
      const text = document.getElementById('messages').textContent;
      const status = document.getElementById('status').dataset.exitCode;
      return (text.length > 0 || status !== undefined) &&
        { first: text.slice(0, text.indexOf('\n') + 1), ended: status !== undefined,
          cancel: !document.getElementById('cancel-button').hidden };
    }, { polling: 5, timeout: 60000 });
    return seen.jsonValue();
  };
  await (await page.$('#print')).uploadFile(large);
  await page.click('input[name="template"][value="lyrafold.dat"]');
  await page.click('#convert-button');
  const during = await firstTitle();
  check('a large print: its first title shows while the run goes on',
    during.first === 'Song number 1\n' && !during.ended && during.cancel, JSON.stringify(during));
  const whole = await ended(cdp, page);
  console.log('a large print of ' + (fs.statSync(large).size / 1e6).toFixed(1) + ' MB' + ': ' + whole.status);
  compare('a large print: in the end as on the console', whole,
    nativeRun(large, 'large.txt', path.join(source, 'examples', 'lyrafold.dat')));
  const byOne = await workers();
  check('a large print: run by the same worker', byOne === 1, byOne + ' workers');

  // By keyboard: Enter on Convert puts the focus on Cancel, Enter again
  // stops the run.
  await page.focus('#convert-button');
  await page.keyboard.press('Enter');
  const before = await firstTitle();
  before.focus = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Enter');
  const cancelled = await ended(cdp, page);
  const after = await page.evaluate(() => [document.getElementById('cancel-button').hidden,
    document.getElementById('convert-button').disabled]);
  check('Cancel stops a run', !before.ended && before.focus === 'cancel-button' && cancelled.code === 'cancelled' && cancelled.name === null &&
    cancelled.messages.startsWith('Song number 1\n') && after[0] && !after[1],
    JSON.stringify({ before, code: cancelled.code, status: cancelled.status, name: cancelled.name, after }));
  const cancelledBy = await workers();
  compare('after a cancelled run, the next conversion', await convert(cdp, page, { print, template: 'html.dat' }),
    nativeRun(print, path.basename(print), path.join(source, 'examples', 'html.dat')));
  compare('after a cancelled run, the one after', await convert(cdp, page, { print, template: 'plain.dat' }),
    nativeRun(print, path.basename(print), path.join(source, 'examples', 'plain.dat')));
  // A print of one long line, which the program holds whole: the memory
  // it took is given back by a new worker for the next run.
  const long = path.join(work, 'long line.txt');
  fs.writeFileSync(long, 'x'.repeat(24 << 20));
  compare('a print of one long line', await convert(cdp, page, { print: long, template: 'plain.dat' }),
    nativeRun(long, path.basename(long), path.join(source, 'examples', 'plain.dat')));
  const beforeLong = await workers();
  compare('after a print that took much memory, the next conversion', await convert(cdp, page, { print, template: 'html.dat' }),
    nativeRun(print, path.basename(print), path.join(source, 'examples', 'html.dat')));
  const atEnd = await workers();
  check('a new worker after a Cancel and after a run that took much memory, none between',
    cancelledBy === 1 && beforeLong === 2 && atEnd === 3, JSON.stringify({ cancelledBy, beforeLong, atEnd }));
  check('a large print: no script error', tab.errors.length === 0, tab.errors.join(' '));
  await page.close();
  fs.rmSync(large);
  fs.rmSync(long);
}

async function main() {
  const chromium = chromiumPath();
  if (!chromium) {
    console.log('SKIP: chromium is not installed');
    process.exit(77);
  }
  for (const file of [native, path.join(webBuild, 'lyrafold.html'), path.join(webBuild, 'page', 'index.html')]) {
    if (!fs.existsSync(file)) {
      console.error('missing ' + file + ' (build the program and the page first)');
      process.exit(2);
    }
  }
  fresh(work);
  const server = await startServer(webBuild);
  const base = `http://127.0.0.1:${server.port}`;
  const args = ['--headless=new', '--no-first-run', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true });
  const cdp = await browser.target().createCDPSession();
  try {
    const printList = prints();
    const templates = bundledTemplates();
    const own = ownTemplate(server.port);
    const runaway = runawayTemplate();
    const fileUrl = (p) => 'file://' + p.split('/').map(encodeURIComponent).join('/');
    const pages = [
      { label: 'served page', url: base + '/page/index.html', full: true,
        allowed: (u) => u.startsWith(base + '/page/') },
      { label: 'single file from disk', url: fileUrl(path.join(webBuild, 'lyrafold.html')), full: true,
        allowed: (u) => u === fileUrl(path.join(webBuild, 'lyrafold.html')) },
      { label: 'served single file', url: base + '/lyrafold.html',
        allowed: (u) => u === base + '/lyrafold.html' },
      { label: 'page folder from disk', url: fileUrl(path.join(webBuild, 'page', 'index.html')),
        allowed: (u) => u.startsWith(fileUrl(path.join(webBuild, 'page')) + '/') },
    ];
    for (const p of pages) {
      const tab = await openPage(browser, p.url);
      const page = tab.page;
      await checkTemplateList(p.label, page);

      // Every print with every bundled template (one pair where the page is
      // only tried), then the uploaded template.
      const pairs = [];
      for (const print of p.full ? printList : printList.slice(0, 1))
        for (const template of p.full ? templates : templates.slice(0, 2)) pairs.push({ print, template });
      for (const { print, template } of pairs) {
        const shown = await convert(cdp, page, { print, template });
        const expected = nativeRun(print, path.basename(print), path.join(source, 'examples', template));
        compare(`${p.label}: ${path.basename(print)} with ${template}`, shown, expected,
          { print: path.basename(print), template });
        if (template === 'plain.dat' && print.endsWith('.txt'))
          check(`${p.label}: a text from a .txt print is named after the print and the template`,
            shown.name === path.basename(print, '.txt') + '-plain.txt', shown.name);
      }
      let ownPreviewed = false;
      for (const print of p.full ? printList : printList.slice(0, 1)) {
        const shown = await convert(cdp, page, { print, own });
        if (shown.name && shown.name.endsWith('.html') && shown.preview !== null) ownPreviewed = true;
        const expected = nativeRun(print, path.basename(print), own);
        compare(`${p.label}: ${path.basename(print)} with an uploaded template`, shown, expected,
          { print: path.basename(print), template: path.basename(own) });
      }

      if (p.full) {
        // A print deleted after it was chosen: the program says it cannot
        // open it, as on the console.
        const gone = path.join(work, 'gone.txt');
        fs.copyFileSync(printList[0], gone);
        await (await page.$('#print')).uploadFile(gone);
        fs.rmSync(gone);
        compare(`${p.label}: a print that is gone`, await convert(cdp, page, { template: 'html.dat' }),
          nativeRun(null, 'gone.txt', path.join(source, 'examples', 'html.dat')), { print: 'gone.txt', template: 'html.dat' });

        // A document that is not a print (here a PDF): refused with the
        // program's fatal line, or converted with its warnings in view.
        const pdf = path.join(work, 'service.pdf');
        fs.writeFileSync(pdf, Buffer.concat([Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nstream\n'),
          Buffer.from([0, 1, 2, 0xff, 0xfe, 10]), Buffer.from('endstream\n%%EOF\n')]));
        compare(`${p.label}: a PDF given as the print`, await convert(cdp, page, { print: pdf, template: 'html.dat' }),
          nativeRun(pdf, 'service.pdf', path.join(source, 'examples', 'html.dat')), { print: 'service.pdf', template: 'html.dat' });

        // A template that would run for ever is stopped with the program's
        // message; the page converts the next one as if nothing happened.
        compare(`${p.label}: a template whose codes multiply without end`,
          await convert(cdp, page, { print: printList[0], own: runaway }),
          nativeRun(printList[0], path.basename(printList[0]), runaway),
          { noPreviewCheck: true, print: path.basename(printList[0]), template: 'runaway.dat' });
        compare(`${p.label}: the next conversion after it`,
          await convert(cdp, page, { print: printList[0], template: 'lyrafold.dat' }),
          nativeRun(printList[0], path.basename(printList[0]), path.join(source, 'examples', 'lyrafold.dat')));

        // A file dropped on the page is the print; on the template's box,
        // the template.
        const dropped = await page.evaluate(async (printText, ownText) => {
          const drop = (target, name, text) => {
            const data = new DataTransfer();
            data.items.add(new File([text], name));
            target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
          };
          drop(document.querySelector('main'), 'dropped.txt', printText);
          drop(document.getElementById('own-template'), 'dropped.dat', ownText);
          return [document.getElementById('print').files[0].name, document.getElementById('own-template').files[0].name,
            document.getElementById('template-own').checked];
        }, fs.readFileSync(printList[0], 'latin1'), fs.readFileSync(own, 'latin1'));
        // An uploaded template that writes a file a song: its ZIP, named
        // after it.
        const ownSongs = path.join(work, 'week songs.dat');
        fs.copyFileSync(path.join(source, 'examples', 'openlyrics.dat'), ownSongs);
        compare(`${p.label}: an uploaded template that writes a file a song`,
          await convert(cdp, page, { print: printList[0], own: ownSongs }),
          nativeRun(printList[0], path.basename(printList[0]), ownSongs), { print: path.basename(printList[0]), template: 'week songs.dat' });

        check(`${p.label}: dropped files`, JSON.stringify(dropped) === '["dropped.txt","dropped.dat",true]', JSON.stringify(dropped));
      }
      await checkPrivate(p.label, tab, p.allowed, ownPreviewed);
      await page.close();
    }
    const asked = new Set(server.log);
    const unexpected = [...asked].filter((l) => !['GET /page/index.html', 'GET /page/page.js',
      'GET /page/lyrafold-wasm.js', 'GET /page/lyrafold-worker.js', 'GET /lyrafold.html'].includes(l));
    check('the server was asked for the page\'s files alone', unexpected.length === 0, unexpected.join(', '));

    await memoryAndKeyboard(browser, cdp, base, printList[0]);
    const hymns = path.join(source, 'examples', 'hymns.txt');
    await printToPdf(browser, cdp, base, hymns);
    await presentSlides(browser, cdp, base, hymns);
    await phone(browser, cdp, base, hymns, runaway);
    await whileItRuns(browser, cdp, base, printList, own, runaway);
  } finally {
    await browser.close();
    server.child.kill();
  }
}

// Memory that cannot grow: the program's own message and code 12, and the
// page goes on. Then a conversion by keyboard alone on a phone-sized page.
async function memoryAndKeyboard(browser, cdp, base, print) {
  const long = path.join(work, 'one long line.txt');
  fs.writeFileSync(long, 'x'.repeat(24 << 20));
  const tab = await openPage(browser, base + '/page/index.html', {
    workerPrelude: "WebAssembly.Memory.prototype.grow = function () { throw new RangeError('this test lets no memory grow'); };",
  });
  const shown = await convert(cdp, tab.page, { print: long, template: 'lyrafold.dat' });
  check('memory running out: "Fatal: Out of memory" and code 12',
    shown.code === '12' && shown.messages.endsWith('Fatal: Out of memory\n'), shown.code + ' ' + JSON.stringify(shown.messages));
  compare('after memory ran out, the next conversion', await convert(cdp, tab.page, { print, template: 'plain.dat' }),
    nativeRun(print, path.basename(print), path.join(source, 'examples', 'plain.dat')));
  await tab.page.close();

  const phone = await openPage(browser, base + '/page/index.html', { viewport: { width: 375, height: 740, isMobile: true } });
  const page = phone.page;
  const unlabelled = await page.evaluate(() => Array.from(document.querySelectorAll('input, button, select, textarea'))
    .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') && !e.textContent.trim()).map((e) => e.id));
  check('every control has a label', unlabelled.length === 0, unlabelled.join(' '));
  const wide = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  check('the page fits a phone\'s width', wide <= 0, wide + ' pixels too wide');

  // The keyboard: Tab to the print's button, Space opens the chooser; Tab
  // to the templates, the arrow keys move between them; Convert by Enter.
  const focusOn = async (id) => {
    for (let i = 0; i < 30; i++) {
      if (await page.evaluate((want) => document.activeElement && document.activeElement.id === want, id)) return true;
      await page.keyboard.press('Tab');
    }
    return false;
  };
  let ok = await focusOn('print');
  if (ok) {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.keyboard.press('Space')]);
    await chooser.accept([print]);
  }
  ok = ok && await focusOn('template-0');
  if (ok) await page.keyboard.press('ArrowDown');
  const picked = await page.evaluate(() => document.querySelector('input[name="template"]:checked').value);
  ok = ok && await focusOn('convert-button');
  if (ok) await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').dataset.exitCode !== undefined, { timeout: 30000 }).catch(() => {});
  const after = await page.evaluate(() => [document.getElementById('status').dataset.exitCode, document.activeElement.id]);
  if (ok) await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.id);
  check('a conversion by keyboard alone', ok && picked === bundledTemplates()[1] && after[0] === '0' &&
    after[1] === 'result-heading' && next === 'download', JSON.stringify({ ok, picked, after, next }));
  await page.close();

  if (process.env.SCREENSHOTS) {
    const shot = await openPage(browser, base + '/page/index.html', { viewport: { width: 1280, height: 900 } });
    await convert(cdp, shot.page, { print, template: 'html.dat' });
    await shot.page.screenshot({ path: path.join(process.env.SCREENSHOTS, 'web-page.png') });
    await shot.page.close();
  }
}

// What a document made from hymns.txt has to show (tests/readers'
// expected.awk), without the Slide stanzas' tag lines, which html.dat does
// not show: a Slide stanza goes on from the one before.
function expectedItems(print) {
  const file = path.join(work, 'expected.txt');
  const r = spawnSync('sh', ['-c', 'tr "\\f" "\\n" < "$1" | sed "s/\\r\$//" | awk -f "$2" | grep -v "^GSlide" > "$3"', 'sh',
    print, path.join(source, 'tests', 'readers', 'expected.awk'), file], { encoding: 'utf8' });
  check('the items hymns.txt must show', r.status === 0 && fs.statSync(file).size > 0, r.stderr);
  return file;
}

// Print or save as PDF: the button prints the web page the preview shows
// (in a frame of its own, with the page's own print style sheet); that
// document printed to PDF by Chromium, on A4 and on Letter, read back by
// pdftotext: every title and lyric line of the print, no stanza split
// across pages, no page of credits alone (tests/readers' on_pages.awk).
async function printToPdf(browser, cdp, base, hymns) {
  const tab = await openPage(browser, base + '/page/index.html');
  const page = tab.page;
  const shown = await convert(cdp, page, { print: hymns, template: 'html.dat' });
  // By keyboard: from the download, Tab to the button and Enter.
  await page.focus('#download');
  await page.keyboard.press('Tab');
  const onButton = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#print-frame[data-printed="true"]', { timeout: 10000 }).catch(() => {});
  const frame = await (await page.$('#print-frame')).contentFrame();
  const printed = frame ? await frame.content() : '';
  const same = frame && await page.evaluate(() => document.getElementById('print-frame').getAttribute('srcdoc') ===
    document.getElementById('preview').getAttribute('srcdoc'));
  check('Print: the button prints the previewed page', onButton === 'print-button' && same && shown.code === '0',
    JSON.stringify({ onButton, same, code: shown.code }));
  const need = spawnSync('sh', ['-c', 'command -v pdftotext']).status === 0;
  if (!need) {
    check('pdftotext is installed', process.env.CI !== 'true');
    console.log('NOTE: without pdftotext (poppler-utils), the printed page is not read back');
  }
  const expected = expectedItems(hymns);
  const readers = path.join(source, 'tests', 'readers');
  const sheet = await browser.newPage();
  await sheet.setContent(printed, { waitUntil: 'load' });
  for (const format of ['A4', 'Letter']) {
    const pdf = path.join(work, 'printed-' + format + '.pdf');
    await sheet.pdf({ path: pdf, format, printBackground: true });
    if (!need) continue;
    const bbox = spawnSync('pdftotext', ['-bbox-layout', pdf, '-'], { maxBuffer: 1 << 28 });
    const lines = spawnSync('awk', ['-f', path.join(readers, 'pdf_lines.awk')], { input: bbox.stdout, maxBuffer: 1 << 28 });
    const linesFile = path.join(work, 'printed-' + format + '.lines');
    fs.writeFileSync(linesFile, lines.stdout);
    const pages = spawnSync('awk', ['-f', path.join(readers, 'norm.awk'), '-f', path.join(readers, 'on_pages.awk'),
      expected, linesFile], { encoding: 'utf8' });
    check(`Print: hymns.txt on ${format}, every title and line, no stanza split`, bbox.status === 0 && pages.status === 0,
      pages.stdout.trim() + ' ' + pages.stderr);
  }
  // The picture: the first page of the A4 print, drawn by pdftoppm.
  if (process.env.SCREENSHOTS) {
    const drawn = spawnSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile',
      path.join(work, 'printed-A4.pdf'), path.join(process.env.SCREENSHOTS, 'web-print')]);
    if (drawn.status !== 0) console.log('NOTE: no picture of the print (pdftoppm): ' + (drawn.error || drawn.stderr));
  }
  await sheet.close();
  check('Print: no script error', tab.errors.length === 0, tab.errors.join(' '));
  await page.close();
}

// Present: the slide deck full screen in the page's own stage, showing the
// slides the deck's own script shows, in its order, moved by its keys and
// clicks; Escape returns to the page, on the Present button.
async function presentSlides(browser, cdp, base, hymns) {
  const native = nativeRun(hymns, path.basename(hymns), path.join(source, 'examples', 'slides.dat'));
  const deckFile = path.join(work, 'deck.html');
  fs.writeFileSync(deckFile, native.bytes);
  const own = await browser.newPage();
  await own.setViewport({ width: 1280, height: 800 });
  await own.goto('file://' + deckFile);
  await own.waitForSelector('html[data-ready="yes"]');
  const wanted = await own.evaluate(() => Array.from(document.querySelectorAll('.slide'), (s) => s.textContent.replace(/\s+/g, ' ').trim()));
  await own.close();

  const tab = await openPage(browser, base + '/page/index.html', { viewport: { width: 1280, height: 800 } });
  const page = tab.page;
  const shown = await convert(cdp, page, { print: hymns, template: 'slides.dat' });
  await page.focus('#present-button');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#stage[data-ready="true"]', { timeout: 10000 });
  const slide = () => page.evaluate(() => {
    const stage = document.getElementById('stage');
    if (!stage) return null;
    const doc = stage.querySelector('iframe').contentDocument;
    const on = doc.querySelectorAll('.slide.shown');
    const words = on.length === 1 ? on[0].firstChild.getBoundingClientRect() : null;
    return { n: Number(stage.dataset.slide), shown: on.length, text: on.length ? on[0].textContent.replace(/\s+/g, ' ').trim() : '',
      inside: !!words && words.left >= 0 && words.top >= 0 && words.right <= innerWidth && words.bottom <= innerHeight,
      size: on.length ? parseFloat(getComputedStyle(on[0]).fontSize) : 0,
      full: document.fullscreenElement === stage };
  });
  const seen = [await slide()];
  for (let k = 1; k < wanted.length; k++) {
    await page.keyboard.press(k % 3 === 0 ? 'PageDown' : k % 3 === 1 ? 'ArrowRight' : 'Space');
    seen.push(await slide());
  }
  const texts = seen.map((x) => x.text);
  const bad = seen.filter((x) => x.shown !== 1 || !x.inside || (x.text && x.size < 24));
  check('Present: full screen, the deck\'s own slides in order, each fitted', seen[0].full && shown.code === '0' &&
    JSON.stringify(texts) === JSON.stringify(wanted) && bad.length === 0,
    JSON.stringify({ full: seen[0].full, slides: texts.length, deck: wanted.length, first: texts[0], want: wanted[0], bad: bad.slice(0, 2) }));
  const moves = [];
  const move = async (how) => {
    await how();
    moves.push((await slide()).n);
  };
  await move(() => page.keyboard.press('Home'));
  await move(() => page.keyboard.press('ArrowLeft'));
  await move(() => page.keyboard.press('ArrowDown'));
  await move(() => page.keyboard.press('End'));
  await move(() => page.keyboard.press('ArrowRight'));
  await move(() => page.keyboard.press('Backspace'));
  await move(() => page.mouse.click(1000, 400));
  await move(() => page.mouse.click(50, 400));
  const last = wanted.length;
  check('Present: the deck\'s keys and clicks', JSON.stringify(moves) === JSON.stringify([1, 1, 2, last, last, last - 1, last, last - 1]),
    JSON.stringify(moves));
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('stage'), { timeout: 5000 }).catch(() => {});
  const back = await page.evaluate(() => [!!document.getElementById('stage'), !!document.fullscreenElement, document.activeElement.id]);
  check('Present: Escape returns to the page', JSON.stringify(back) === '[false,false,"present-button"]', JSON.stringify(back));
  check('Present: no script error', tab.errors.length === 0, tab.errors.join(' '));
  await page.close();
}

// A phone (390 x 844): a problem with what was chosen shows beside the
// control, in view; after Convert the status box is in view, whether the
// run made its file or failed; every control can be reached (it lies
// inside the page's width and nothing covers it). Screenshots of each
// step go into the test's folder.
async function phone(browser, cdp, base, hymns, runaway) {
  const tab = await openPage(browser, base + '/page/index.html', { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });
  const page = tab.page;
  const inView = (id) => page.evaluate((which) => {
    const r = document.getElementById(which).getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  }, id);
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.click('#convert-button');
  const problem = await page.evaluate(() => [document.getElementById('print-problem').textContent, document.activeElement.id]);
  const problemSeen = await inView('print-problem');
  await page.screenshot({ path: path.join(work, 'phone-no-print.png') });
  check('phone: "choose a print" in view, beside the print', problemSeen && /print/i.test(problem[0]) && problem[1] === 'print',
    JSON.stringify({ problemSeen, problem }));

  const reachable = async () => page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll('input, button, a[href], summary, iframe, [tabindex]')) {
      if (e.closest('[hidden]') || !e.getClientRects().length || e.closest('details:not([open])') && e.tagName !== 'SUMMARY') continue;
      e.scrollIntoView({ block: 'center', behavior: 'instant' });
      const r = e.getBoundingClientRect();
      const at = document.elementFromPoint(Math.min(r.left + r.width / 2, innerWidth - 1), r.top + Math.min(r.height / 2, 10));
      if (r.left < 0 || r.right > innerWidth + 0.5 || !(at === e || e.contains(at) || (e.labels && [...e.labels].some((l) => l.contains(at)))))
        out.push(e.id || e.tagName);
    }
    return out;
  });
  const results = [];
  for (const [label, template, own] of [['made', 'lyrafold.dat'], ['failed', null, runaway]]) {
    // As a user who scrolled down to Convert: the button at the bottom of
    // the window, the result below it.
    await (await page.$('#print')).uploadFile(hymns);
    if (own) await (await page.$('#own-template')).uploadFile(own);
    await page.click(template ? `input[name="template"][value="${template}"]` : '#template-own');
    await page.evaluate(() => {
      const r = document.getElementById('convert-button').getBoundingClientRect();
      window.scrollBy(0, r.bottom + 4 - innerHeight);
    });
    await page.click('#convert-button');
    await page.waitForFunction(() => document.getElementById('status').dataset.exitCode !== undefined, { timeout: 30000 });
    const seen = await inView('outcome');
    const shown = await ended(cdp, page);
    const unreachable = await reachable();
    await page.evaluate(() => document.getElementById('result').scrollIntoView({ block: 'start', behavior: 'instant' }));
    await page.screenshot({ path: path.join(work, 'phone-' + label + '.png') });
    results.push({ label, code: shown.code, seen, unreachable, outcome: shown.outcome });
  }
  check('phone: after Convert the status box is in view, every control reachable',
    results.every((r) => r.seen && r.unreachable.length === 0) && results[0].code === '0' && /error/.test(results[1].outcome),
    JSON.stringify(results));
  if (process.env.SCREENSHOTS) {
    await convert(cdp, page, { print: hymns, template: 'html.dat' });
    await page.screenshot({ path: path.join(process.env.SCREENSHOTS, 'web-phone.png') });
  }
  check('phone: no script error', tab.errors.length === 0, tab.errors.join(' '));
  await page.close();
}

main().then(() => {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (e) => {
  console.log('FAIL the test itself: ' + (e && e.stack ? e.stack : e));
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
