// node browser.js slides DECK.html EXPECTED.txt SHOTS_DIR
// Shows a slide deck made by slides.dat in Chromium at 1920x1080 and checks
// it against EXPECTED (expected.awk, without the header): one slide for
// every stanza, with the song's title on its first one, and a blank slide
// between two songs, each slide's words as printed, and in the corner of
// every slide but the blank ones the song's number and the number of
// songs ("2 / 5"), outside the box of the words. It steps through the
// deck with the keys, checks the address of every slide, and opens the
// first slide, the one of the longest stanza and the last one by their
// addresses: each must show its words inside the window, large, and is
// saved as a screenshot in SHOTS_DIR.
'use strict';
const fs = require('fs');
const path = require('path');

const width = 1920, height = 1080;
const tidy = (s) => s.replace(/\s+/g, ' ').trim();

// The slides the print should give, each as its lines of text.
function expectedSlides(file) {
  const slides = [];
  let song = 0, stanza = null, title = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const kind = line[0], text = tidy(line.slice(1));
    if (kind === 'T') {
      if (song++ > 0) slides.push([]);
      title = text;
      stanza = null;
    } else if (kind === 'G' || (kind === 'Z' && !stanza)) {
      stanza = title ? [title] : [];
      stanza.song = song;
      title = null;
      slides.push(stanza);
      if (kind === 'Z') stanza.push(text);
    } else if (kind === 'Z') {
      stanza.push(text);
    } else {
      stanza = null;
    }
  }
  return slides;
}

// What the window shows: the shown slide's address and lines, and the box
// of its words (null for a blank slide).
async function shown(page) {
  return page.evaluate(() => {
    const all = document.querySelectorAll('.slide.shown');
    if (all.length !== 1) return { count: all.length };
    const slide = all[0];
    const words = slide.querySelectorAll('h1, p');
    const where = slide.querySelector('.where');
    const box_of = slide.querySelector('.words');
    let box = null;
    for (const el of words) {
      const r = el.getBoundingClientRect();
      box = box ? { left: Math.min(box.left, r.left), top: Math.min(box.top, r.top),
                    right: Math.max(box.right, r.right), bottom: Math.max(box.bottom, r.bottom) }
                : { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    }
    return { count: 1, id: slide.id, hash: location.hash, lines: box_of ? box_of.innerText.split('\n') : [], box,
             where: where ? where.innerText : null,
             whereInWords: !!(where && box_of && box_of.contains(where)),
             size: parseFloat(getComputedStyle(slide).fontSize) };
  });
}

module.exports = async function slides(withPage, url, deck, expectedFile, shots) {
  const want = expectedSlides(expectedFile);
  const songs = Math.max(0, ...want.map((s) => s.song || 0));
  const faults = [];
  const fault = (s) => { faults.push(s); };
  const same = (got, k) => {
    const lines = got.lines.map(tidy).filter((l) => l !== '');
    if (JSON.stringify(lines) !== JSON.stringify(want[k]))
      fault(`slide ${k + 1} shows ${JSON.stringify(lines)}, not ${JSON.stringify(want[k])}`);
    const where = want[k].length ? `${want[k].song} / ${songs}` : null;
    if ((got.where === null ? null : tidy(got.where)) !== where || got.whereInWords)
      fault(`slide ${k + 1} shows ${JSON.stringify(got.where)} in its corner, not ${JSON.stringify(where)}`);
  };
  const inside = (got, k, what) => {
    if (!want[k].length) { if (got.box && got.box.bottom > got.box.top && got.lines.some((l) => tidy(l))) fault(`${what}: slide ${k + 1} should be blank`); return; }
    const b = got.box;
    if (!b || b.left < 0 || b.top < 0 || b.right > width || b.bottom > height)
      fault(`${what}: the words of slide ${k + 1} reach outside the window: ${JSON.stringify(b)}`);
    else if ((b.right - b.left) < 0.6 * width && (b.bottom - b.top) < 0.6 * height)
      fault(`${what}: the words of slide ${k + 1} fill only ${Math.round(b.right - b.left)}x${Math.round(b.bottom - b.top)} of the window`);
  };
  const load = async (page, hash) => {
    await page.goto(url(deck) + hash, { waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'yes', { timeout: 10000 });
  };
  await withPage(async (page) => {
    await page.setViewport({ width, height });
    await load(page, '');
    const count = await page.evaluate(() => document.querySelectorAll('.slide').length);
    if (count !== want.length) fault(`the deck has ${count} slides, the print ${want.length}`);

    // Every slide in turn, with the keys that move on.
    const keys = ['ArrowRight', 'Space', 'PageDown', 'ArrowDown', 'Enter'];
    for (let k = 0; k < want.length; k++) {
      if (k > 0) await page.keyboard.press(keys[k % keys.length]);
      const got = await shown(page);
      if (got.count !== 1) { fault(`after ${k} steps ${got.count} slides are shown`); break; }
      if (got.id !== `s${k + 1}` || (k > 0 && got.hash !== `#s${k + 1}`))
        fault(`step ${k}: slide ${got.id} at address ${got.hash}, not s${k + 1}`);
      same(got, k);
      inside(got, k, 'stepping');
    }
    // The ends, back, a click, an address typed in.
    const at = async (how, expect) => {
      const got = await shown(page);
      if (got.id !== `s${expect}` || got.hash !== `#s${expect}`) fault(`${how}: slide ${got.id} at ${got.hash}, not s${expect}`);
    };
    await page.keyboard.press('ArrowRight'); await at('Right on the last slide', want.length);
    await page.keyboard.press('Home'); await at('Home', 1);
    await page.keyboard.press('ArrowLeft'); await at('Left on the first slide', 1);
    await page.mouse.click(width / 2, height / 2); await at('a click', 2);
    await page.mouse.click(10, height / 2); await at('a click at the left edge', 1);
    await page.keyboard.press('End'); await at('End', want.length);
    for (const key of ['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace'])
      await page.keyboard.press(key);
    await at('four steps back from the end', want.length - 4);
    await page.evaluate(() => { location.hash = '#s3'; });
    await page.waitForFunction(() => document.getElementById('s3').classList.contains('shown'), { timeout: 5000 })
      .catch(() => fault('the address #s3 typed in does not show slide 3'));

    // Opened by their addresses: the first slide, the longest stanza's, the last.
    let longest = 0;
    want.forEach((s, k) => { if (s.length > want[longest].length) longest = k; });
    for (const [k, name] of [[0, 'first'], [longest, 'longest'], [want.length - 1, 'last']]) {
      await load(page, `#s${k + 1}`);
      const got = await shown(page);
      if (got.id !== `s${k + 1}`) fault(`#s${k + 1} opens slide ${got.id}`);
      same(got, k);
      inside(got, k, `#s${k + 1}`);
      await page.screenshot({ path: path.join(shots, `${name}.png`) });
      console.log(`#s${k + 1} (${name}): ${want[k].length} lines in ${Math.round(got.size)} px type, ` +
                  `${Math.round(got.box.right - got.box.left)}x${Math.round(got.box.bottom - got.box.top)} of ${width}x${height}`);
    }
  });
  if (faults.length) {
    console.error(faults.join('\n'));
    process.exitCode = 1;
  } else {
    console.log(`${want.length} slides, each as printed, stepped through and opened by address`);
  }
};
