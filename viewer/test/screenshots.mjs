// Opens glTF files in the viewer page in headless Chromium (one browser for
// all of them), saves a screenshot of each and checks that the canvas shows
// the model: the picture is not blank, the model is in view, and where it is
// the pixels differ from the background drawn alone.
// Usage: node screenshots.mjs --site PAGE_DIR [--time SECONDS] --out DIR
//          [--must-pass] FILE... [--must-fail] FILE... [--must-move] FILE...
//          [--must-pick] FILE... [--must-scene] FILE...
//          [--must-fail-with TEXT] FILE...
//   --out: the pictures of the files after it go there (DIR/NAME.png, and
//                the pictures the check draws in DIR/check/)
//   --must-fail: the files after it must fail the check (checks of the check)
//   --must-fail-with TEXT: must fail, with TEXT in one of the problems found
//   --must-move: as --must-pass, and the animation must change the picture
//   --must-pick: as --must-pass, opened through the page's file picker (the
//                way dropped files go) with the files it names beside it
//   --must-scene: as --must-pass, and the scene extras must give the
//                backdrop and the ambient light (exports of scenes)
//   --must-shade NODE=LEVEL[,NODE=LEVEL...]: as --must-scene, and where the
//                centre of each named node is drawn the picture reads LEVEL
//                (0 to 255) in red, green and blue, within SHADE_TOLERANCE
//   --must-not-burn: as --must-scene, and at most LIMITS.maxBurnt of the
//                model's pixels read full white (lights not over-exposed)
// Environment: LW_CHROMIUM, the browser to run (default: chromium on PATH).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';
import { checkPictures, checkGradient, changedShare, commonColour, meanColour, textureShare, burntShare, LIMITS } from './pixels.mjs';
import { readSceneExtras, backdropSeen } from '../extras.js';

const VIEWPORT = { width: 800, height: 640 };
const LOAD_TIMEOUT_MS = 60000;
const DEFAULT_BACKGROUND = [0.15, 0.15, 0.15]; // as viewer.js
const BACKGROUND_TOLERANCE = 3;
const MIN_MOTION = 0.001; // share of pixels an animation must change
const SHADE_TOLERANCE = 6; // 8-bit levels

function parseArgs(argv) {
  const options = { files: [], time: 0 };
  let expect = 'pass';
  let reason = null;
  let out = null;
  let shades = null; // --must-shade's nodes and levels, for the files after it
  let burn = false; // --must-not-burn, for the files after it
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (['--must-pass', '--must-fail', '--must-move', '--must-pick', '--must-scene'].includes(a)) {
      expect = a.slice(7);
      reason = null;
      shades = null;
      burn = false;
    } else if (a === '--must-fail-with') {
      expect = 'fail';
      reason = argv[++i];
    } else if (a === '--must-not-burn') {
      expect = 'scene';
      reason = null;
      shades = null;
      burn = true;
    } else if (a === '--must-shade') {
      expect = 'scene';
      reason = null;
      burn = false;
      shades = argv[++i].split(',').map((pair) => {
        const [node, level] = pair.split('=');
        if (!node || !(Number(level) >= 0 && Number(level) <= 255)) throw new Error(`--must-shade needs NODE=LEVEL, got ${pair}`);
        return { node, level: Number(level) };
      });
      continue;
    }    else if (a === '--site') options.site = argv[++i];
    else if (a === '--out') out = argv[++i];
    else if (a === '--time') options.time = Number(argv[++i]);
    else if (a.startsWith('--')) throw new Error(`unknown option ${a}`);
    else if (!out) throw new Error(`--out must come before ${a}`);
    else options.files.push({ file: path.resolve(a), expect, reason, out, shades, burn });
  }
  if (!options.site) throw new Error('--site is required');
  if (!Number.isFinite(options.time)) throw new Error('--time needs a number of seconds');
  return options;
}

function findChromium() {
  if (process.env.LW_CHROMIUM) return process.env.LW_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('chromium is not on PATH (scripts/deps.sh chromium installs it)');
}

// The JSON of a .glb or .gltf file, read apart from the viewer.
function readJson(file) {
  const bytes = fs.readFileSync(file);
  let json;
  if (bytes.toString('latin1', 0, 4) === 'glTF') {
    const length = bytes.readUInt32LE(12);
    json = JSON.parse(bytes.toString('utf8', 20, 20 + length));
  } else {
    json = JSON.parse(bytes.toString('utf8'));
  }
  return json;
}

// The file and the buffers and images it names by relative URI.
function withSideFiles(file) {
  const json = readJson(file);
  const uris = [...(json.buffers ?? []), ...(json.images ?? [])]
    .map((x) => x.uri)
    .filter((uri) => uri && !uri.startsWith('data:'));
  return [file, ...uris.map((uri) => path.resolve(path.dirname(file), decodeURIComponent(uri)))];
}

const percent = (x) => `${(x * 100).toFixed(1)} %`;

async function checkFile(page, base, entry, index, options, name, outside) {
  const { file, expect } = entry;
  const problems = [];
  const notes = [];
  const consoleErrors = [];
  const onConsole = (m) => m.type() === 'error' && consoleErrors.push(m.text());
  const onPageError = (e) => consoleErrors.push(`uncaught: ${e.message}`);
  page.on('console', onConsole);
  page.on('pageerror', onPageError);
  try {
    if (expect === 'pick') {
      await page.goto(`${base}/?time=${options.time}`);
      await page.setInputFiles('#pick', withSideFiles(file));
    } else {
      await page.goto(`${base}/?file=files/${index}/${encodeURIComponent(path.basename(file))}&time=${options.time}`);
    }
    await page.waitForFunction(() => window.viewer && (window.viewer.state.ready || window.viewer.state.error), null, {
      timeout: LOAD_TIMEOUT_MS,
    });
    const state = await page.evaluate(() => window.viewer.state);
    if (state.error) {
      problems.push(state.error);
      return { problems, notes };
    }
    for (const p of state.problems) problems.push(`scene extras: ${p}`);

    const canvas = page.locator('#view');
    const pictures = {};
    let view = null;
    for (const mode of ['picture', 'background', 'mask', 'seen']) {
      await page.evaluate((m) => window.viewer.show(m), mode);
      if (mode === 'background') view = await page.evaluate(() => window.viewer.view());
      const png = await canvas.screenshot({ timeout: LOAD_TIMEOUT_MS });
      const target = mode === 'picture' ? path.join(entry.out, `${name}.png`) : path.join(entry.out, 'check', `${name}.${mode}.png`);
      fs.writeFileSync(target, png);
      pictures[mode] = PNG.sync.read(png);
    }
    const verdict = checkPictures(pictures);
    problems.push(...verdict.problems);
    if (verdict.modelPixels)
      notes.push(`model on ${percent(verdict.modelShare)} of the picture, ${percent(verdict.differentShare)} of it unlike the background`);

    const json = readJson(file);
    // A textured model must show its images: drawn without them, enough of
    // its pixels change.
    const textured = (json.materials ?? []).some((m) => m.pbrMetallicRoughness?.baseColorTexture || m.emissiveTexture);
    // Images of one colour each (a white map) cannot change the picture.
    const varied = textured && (await page.evaluate(() => window.viewer.variedImages()));
    if (textured && !varied) notes.push('its images are of one colour each');
    if (varied && verdict.modelPixels) {
      await page.evaluate(() => window.viewer.show('plain'));
      const png = await canvas.screenshot({ timeout: LOAD_TIMEOUT_MS });
      fs.writeFileSync(path.join(entry.out, 'check', `${name}.plain.png`), png);
      const share = textureShare(pictures.picture, PNG.sync.read(png), pictures.mask);
      notes.push(`its images change ${percent(share)} of the model`);
      if (share < LIMITS.minTextured)
        problems.push(`the textured model does not show its images (they change ${percent(share)} of it, at least ${percent(LIMITS.minTextured)} needed)`);
    }

    const extras = json.scenes?.[json.scene ?? 0]?.extras;
    const read = readSceneExtras(extras);
    const background = backdropSeen(read.background, read.fog);
    if (expect === 'scene')
      for (const key of ['background', 'ambient'])
        if (extras?.[key] === undefined) problems.push(`the scene extras have no "${key}" (see viewer/README.md)`);
    if (!background || background.type === 'solid') {
      const want = (background?.color ?? DEFAULT_BACKGROUND).map((c) => Math.round(Math.min(1, c) * 255));
      const got = commonColour(pictures.background);
      if (got.some((c, i) => Math.abs(c - want[i]) > BACKGROUND_TOLERANCE))
        problems.push(`the background is rgb(${got}), not rgb(${want})`);
    } else {
      problems.push(...checkGradient(pictures.background, background, view));
    }

    // The level of named faces: a light of 100 % head-on shows a face's
    // colour as LightWave draws it.
    for (const { node, level } of entry.shades ?? []) {
      const at = await page.evaluate((n) => window.viewer.point(n), node);
      if (!at) {
        problems.push(`the node "${node}" is not in view`);
        continue;
      }
      const got = meanColour(pictures.picture, Math.round(at[0]), Math.round(at[1]), 2);
      notes.push(`"${node}" reads rgb(${got})`);
      if (got.some((c) => Math.abs(c - level) > SHADE_TOLERANCE))
        problems.push(`the face of "${node}" reads rgb(${got}), not ${level} (within ${SHADE_TOLERANCE})`);
    }

    if (entry.burn && verdict.modelPixels) {
      const share = burntShare(pictures.picture, pictures.mask);
      notes.push(`${percent(share)} of the model at full white`);
      if (share > LIMITS.maxBurnt)
        problems.push(`the model is over-exposed (${percent(share)} of its pixels at full white, at most ${percent(LIMITS.maxBurnt)})`);
    }

    // What the page shows against what the file holds (in its default scene).
    const { info } = state;
    const inScene = new Set();
    const walk = (n) => {
      if (inScene.has(n) || !json.nodes?.[n]) return;
      inScene.add(n);
      for (const child of json.nodes[n].children ?? []) walk(child);
    };
    for (const n of json.scenes?.[json.scene ?? 0]?.nodes ?? []) walk(n);
    const nodes = [...inScene].map((n) => json.nodes[n]);
    const want = {
      lights: nodes.filter((n) => n.extensions?.KHR_lights_punctual).length,
      cameras: nodes.filter((n) => n.camera !== undefined).length,
      animations: json.animations?.length ?? 0,
    };
    for (const [key, n] of Object.entries(want))
      if (info[key] !== n) problems.push(`the page shows ${info[key]} ${key}, the file has ${n}`);
    if (want.cameras > 0 && !info.fileCamera) problems.push("the page does not look through the file's camera");
    notes.push(
      `${info.meshes} mesh${info.meshes === 1 ? '' : 'es'}, ${info.cameras} camera(s), ${info.lights} light(s), ` +
        `${info.animations} animation(s), ${info.background} background`,
    );
    if (info.duration > 0) {
      await page.evaluate((t) => window.viewer.setTime(t), options.time + info.duration / 4);
      await page.evaluate(() => window.viewer.show('picture'));
      const png = await canvas.screenshot({ timeout: LOAD_TIMEOUT_MS });
      fs.writeFileSync(path.join(entry.out, 'check', `${name}.later.png`), png);
      const moved = changedShare(pictures.picture, PNG.sync.read(png));
      notes.push(`the animation changes ${percent(moved)} of the picture`);
      if (expect === 'move' && moved < MIN_MOTION) problems.push('the animation does not change the picture');
    } else if (expect === 'move') {
      problems.push('the file has no animation');
    }
  } catch (e) {
    problems.push(e.message.split('\n')[0]);
  } finally {
    page.off('console', onConsole);
    page.off('pageerror', onPageError);
  }
  for (const text of consoleErrors) problems.push(`browser console: ${text}`);
  for (const url of new Set(outside.splice(0))) problems.push(`the page asked for a file from elsewhere: ${url}`);
  return { problems, notes };
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`screenshots: ${e.message}`);
    process.exit(2);
  }
  for (const out of new Set(options.files.map((f) => f.out))) fs.mkdirSync(path.join(out, 'check'), { recursive: true });
  const mounts = { '/': options.site };
  options.files.forEach((f, i) => (mounts[`/files/${i}/`] = path.dirname(f.file)));
  const server = await startServer(mounts);
  const base = `http://127.0.0.1:${server.address().port}`;

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lw-viewer-profile-'));
  const isRoot = process.getuid?.() === 0;
  let context;
  try {
    // WebGL without a GPU: SwiftShader through ANGLE, asked for by name
    // rather than left to the browser's fallback rules.
    context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      chromiumSandbox: !isRoot,
      viewport: VIEWPORT,
      deviceScaleFactor: 1,
      args: [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--use-angle=swiftshader',
        '--enable-unsafe-swiftshader',
      ],
    });
  } catch (e) {
    console.error(`screenshots: cannot start Chromium: ${e.message.split('\n')[0]}`);
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    process.exit(1);
  }
  // Everything the page loads comes from our server: any other request is
  // refused and fails the file that made it.
  const outside = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${base}/`)) return route.continue();
    outside.push(url);
    return route.abort();
  });

  const page = context.pages()[0] ?? (await context.newPage());
  let passed = 0;
  let failed = 0;
  const names = new Set(); // picture paths, distinct even where case is not
  for (const [i, entry] of options.files.entries()) {
    const started = Date.now();
    const stem = path.basename(entry.file).replace(/\.(glb|gltf)$/i, '') + (entry.expect === 'pick' ? '.picked' : '');
    let name = stem;
    const key = (n) => path.join(path.resolve(entry.out), n).toLowerCase();
    for (let n = 2; names.has(key(name)); ++n) name = `${stem}-${n}`;
    names.add(key(name));
    const { problems, notes } = await checkFile(page, base, entry, i, options, name, outside);
    const good =
      entry.expect === 'fail'
        ? problems.length > 0 && (!entry.reason || problems.some((p) => p.includes(entry.reason)))
        : problems.length === 0;
    if (good) ++passed;
    else ++failed;
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const verdict =
      entry.expect === 'fail'
        ? good
          ? 'refused, as it should be'
          : entry.reason
            ? `not refused for "${entry.reason}"`
            : 'shown, but it should have been refused'
        : `${path.join(entry.out, name + '.png')}`;
    console.log(`${good ? 'ok' : 'FAIL'} ${name}: ${verdict} (${seconds} s)`);
    for (const note of notes) console.log(`  ${note}`);
    for (const problem of problems) console.log(`  ${entry.expect === 'fail' ? 'found' : 'problem'}: ${problem}`);
  }
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  console.log(`screenshots: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

await main();
