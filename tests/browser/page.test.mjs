// The page of `orucnv serve` in headless Chromium: sounds dropped, picked and chosen by keyboard,
// converted, and the downloads compared byte for byte with `orucnv convert`.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { convert, startServer } from './tool.mjs';

const work = process.env.ORUCNV_BROWSER_DIR;
const fixtures = join(work, 'fixtures');
const artefacts = join(work, 'artefacts');
const require = createRequire(join(work, 'package.json'));
const puppeteer = require('puppeteer-core');

let server;
let browser;
let downloads;
let downloadCount = 0;

before(async () => {
  mkdirSync(artefacts, { recursive: true });
  server = await startServer(process.env.ORUCNV_SERVE_TMP ? { TMPDIR: process.env.ORUCNV_SERVE_TMP } : {});
  browser = await puppeteer.launch({
    executablePath: process.env.ORUCNV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--lang=en-US'],
  });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (process.env.ORUCNV_SERVE_TMP) {
    assert.deepEqual(readdirSync(process.env.ORUCNV_SERVE_TMP), [], 'no temporary folder is left');
  }
});

// A fresh page that collects console errors and takes downloads into a folder of its own.
async function openPage(width = 1280) {
  const page = await browser.newPage();
  await page.setViewport({ width, height: 900 });
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') {
      errors.push(m.text());
    }
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  downloadCount += 1;
  const folder = join(work, `downloads-${downloadCount}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  return { page, errors, folder };
}

// Drops the fixture on the page as a file manager would: a drop event carrying the file.
async function dropFile(page, name) {
  const bytes = readFileSync(join(fixtures, name)).toString('base64');
  await page.evaluate((base64, fileName) => {
    const binary = atob(base64);
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
      data[i] = binary.charCodeAt(i);
    }
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName));
    const target = document.querySelector('main');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, bytes, name);
}

async function waitForResult(page) {
  await page.waitForFunction(() => {
    const status = document.getElementById('status').className;
    return status.includes('done') || status.includes('error');
  }, { timeout: 300000 });
}

async function waitForDownload(folder, name) {
  const path = join(folder, name);
  for (let i = 0; i < 1200; ++i) {
    if (existsSync(path)) {
      return readFileSync(path);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no download of ${name}; the folder holds ${readdirSync(folder)}`);
}

function expectedFile(sound, words) {
  const out = `expected-${sound}.mid`;
  const run = convert(fixtures, [sound, '-o', join('..', out), ...words]);
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(join(work, out));
}

// What the page shows of its result: the player decodes, the plot drew, the summary.
async function resultFacts(page) {
  return page.evaluate(async () => {
    // The player itself decodes its source (the page allows no fetch of it).
    const player = document.getElementById('player');
    if (player.readyState < HTMLMediaElement.HAVE_ENOUGH_DATA) {
      await new Promise((resolve, reject) => {
        player.addEventListener('canplaythrough', resolve, { once: true });
        player.addEventListener('error', () => reject(new Error(`the player cannot decode: ${player.error.message}`)), { once: true });
        player.load();
      });
    }
    const plot = document.getElementById('plot');
    await plot.decode();
    return {
      seconds: player.duration,
      plotWidth: plot.naturalWidth,
      summary: document.getElementById('summary').innerText,
      messages: [...document.querySelectorAll('#messages li')].map((li) => li.textContent),
      download: document.getElementById('download').getAttribute('download'),
    };
  });
}

async function setTexts(page, texts) {
  for (const [tag, text] of Object.entries(texts)) {
    await page.type(`#text-${tag}`, text);
  }
}

const cases = [
  {
    sound: 'chime.wav', how: 'drop',
    words: ['--quality', 'high', '--code-type', '0x23', '--tag', 'ST=Chime', '--tag', 'AN=鈴木 花子'],
    set: async (page) => {
      await page.select('#opt-quality', '1');
      await page.$eval('#opt-code-type', (e) => { e.value = ''; });
      await page.type('#opt-code-type', '0x23');
      await setTexts(page, { ST: 'Chime', AN: '鈴木 花子' });
    },
    seconds: 3,
  },
  { sound: 'song.mp3', how: 'drop', words: ['--tag', 'ST=Three minutes'], set: (page) => setTexts(page, { ST: 'Three minutes' }), seconds: 180, timed: true },
  {
    sound: 'song.mp3', how: 'pick', words: ['--start', '1:00', '--duration', '20.5', '--fade-out', '2', '--max-size', '100K'],
    set: async (page) => {
      for (const [id, value] of [['start', '1:00'], ['duration', '20.5'], ['fade-out', '2'], ['max-size', '100K']]) {
        await page.type(`#opt-${id}`, value);
      }
    },
    seconds: 20.5,
  },
  {
    sound: 'stereo48k.flac', how: 'pick', words: ['--pcm8', '--normalize'],
    set: async (page) => {
      await page.select('#opt-mode', '1');
      await page.click('#opt-normalize');
    },
    seconds: 4,
  },
];

for (const c of cases) {
  test(`${c.sound} (${c.how}${c.how === 'pick' ? `, ${c.words.filter((w) => w.startsWith('--')).join(' ')}` : ''}): the download is what convert writes`, async () => {
    const { page, errors, folder } = await openPage();
    const started = performance.now();
    if (c.how === 'drop') {
      await dropFile(page, c.sound);
    } else {
      const input = await page.$('#sound');
      await input.uploadFile(join(fixtures, c.sound));
    }
    await c.set(page);
    await page.click('#convert');
    await waitForResult(page);
    const facts = await resultFacts(page);
    assert.deepEqual(facts.messages.filter((m) => m.startsWith('orucnv: ') && /error|refus/.test(m)), []);
    await page.click('#download');
    const name = c.sound.replace(/\.[^.]+$/, '.mid');
    const downloaded = await waitForDownload(folder, name);
    if (c.timed) {
      console.log(`drop to download, ${c.sound}: ${((performance.now() - started) / 1000).toFixed(2)} s`);
    }
    assert.equal(facts.download, name);
    assert.ok(downloaded.equals(expectedFile(c.sound, c.words)), 'byte-identical to orucnv convert');
    assert.ok(Math.abs(facts.seconds - c.seconds) < 0.1, `the rendition lasts ${facts.seconds} s`);
    assert.ok(facts.plotWidth > 0, 'the plot is drawn');
    assert.match(facts.summary, /SNR\s+-?\d/);
    assert.deepEqual(errors, []);
    if (c.sound === 'chime.wav') {
      for (const width of [1280, 360, 320]) {
        await page.setViewport({ width, height: 900 });
        await page.evaluate(() => window.scrollTo(0, 0));
        if (width !== 320) {
          await page.screenshot({ path: join(artefacts, `result-${width}.png`), fullPage: true });
        }
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `nothing is wider than ${width} px`);
      }
    }
    await page.close();
  });
}

test('a damaged sound shows the tool\'s refusal and offers no download', async () => {
  const { page, errors } = await openPage();
  await dropFile(page, 'damaged.wav');
  await page.click('#convert');
  await waitForResult(page);
  const shown = await page.evaluate(() => ({
    errors: [...document.querySelectorAll('#messages li.error')].map((li) => li.textContent),
    outcomeHidden: document.getElementById('outcome').hidden,
    href: document.getElementById('download').getAttribute('href'),
  }));
  const run = convert(fixtures, ['damaged.wav', '-o', join('..', 'damaged.mid')]);
  assert.equal(run.status, 1);
  assert.deepEqual(shown.errors, [run.stderr.trim()], 'the same words as convert');
  assert.equal(shown.outcomeHidden, true);
  assert.equal(shown.href, null);
  assert.deepEqual(errors, []);
  await page.close();
});

// Tab (or Shift+Tab) until the element with `id` has the focus.
async function tabTo(page, id, backwards = false) {
  for (let i = 0; i < 80; ++i) {
    if (await page.evaluate((want) => document.activeElement && document.activeElement.id === want, id)) {
      return;
    }
    if (backwards) {
      await page.keyboard.down('Shift');
    }
    await page.keyboard.press('Tab');
    if (backwards) {
      await page.keyboard.up('Shift');
    }
  }
  throw new Error(`Tab never reached #${id}`);
}

test('keyboard only: pick, choose options, type a text, convert, download', async () => {
  const { page, errors, folder } = await openPage(360);
  await tabTo(page, 'sound');
  // The picker is intercepted before the key opens it: one round trip to the page after asking
  // puts the interception in place (a key that came first opened a picker nobody saw).
  const chooserOpened = page.waitForFileChooser();
  await page.evaluate(() => 0);
  await page.keyboard.press('Space');
  const chooser = await chooserOpened;
  await chooser.accept([join(fixtures, 'chime.wav')]);
  await tabTo(page, 'opt-mode');
  await page.keyboard.press('ArrowDown');  // 8-bit PCM
  await tabTo(page, 'opt-mono');
  await page.keyboard.press('ArrowDown');  // mono
  await tabTo(page, 'opt-dither');
  await page.keyboard.press('Space');      // no dither
  await tabTo(page, 'text-ST');
  await page.keyboard.type('Keys');
  await tabTo(page, 'convert');
  await page.keyboard.press('Enter');
  await waitForResult(page);
  await tabTo(page, 'download');
  await page.keyboard.press('Enter');
  const downloaded = await waitForDownload(folder, 'chime.mid');
  const expected = expectedFile('chime.wav', ['--pcm8', '--mono', '--no-dither', '--tag', 'ST=Keys']);
  assert.ok(downloaded.equals(expected), 'byte-identical to orucnv convert');
  const labelled = await page.evaluate(() => [...document.querySelectorAll('input, select, button')]
    .filter((e) => !e.labels?.length && e.tagName !== 'BUTTON').map((e) => e.id));
  assert.deepEqual(labelled, [], 'every control has a label');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a sound over 256 MiB is refused by the page before any upload', async () => {
  const { page, errors } = await openPage();
  const big = join(work, 'big.wav');
  writeFileSync(big, '');
  truncateSync(big, 256 * 1024 * 1024 + 1);  // sparse: no disk space taken
  let posted = false;
  page.on('request', (r) => {
    posted = posted || r.method() === 'POST';
  });
  await (await page.$('#sound')).uploadFile(big);
  await page.click('#convert');
  await waitForResult(page);
  const status = await page.$eval('#status', (e) => e.textContent);
  assert.equal(status, 'big.wav is larger than the 256 MiB the page takes.');
  assert.equal(posted, false);
  assert.deepEqual(errors, []);
  rmSync(big);
  await page.close();
});
