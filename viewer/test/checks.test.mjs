// Unit tests of the export checks' own judgement: the screenshot checker,
// the scene extras reader and the validator verdict.  Run: node --test
import test from 'node:test';
import assert from 'node:assert/strict';
import { checkPictures, checkGradient, changedShare, commonColour, meanColour, pixelElevation, flatShare, textureShare, burntShare } from './pixels.mjs';
import { readSceneExtras, gradientColour, gradientRows, fogAmount, backdropSeen } from '../extras.js';
import { readAllowed, judge } from './validate.mjs';

const W = 40;
const H = 30;
// A picture filled with one colour, with an optional rectangle of another.
function picture(fill, rect = null, colour = null) {
  const data = new Uint8Array(W * H * 4);
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x) {
      const inside = rect && x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
      data.set([...(inside ? colour : fill), 255], (y * W + x) * 4);
    }
  return { width: W, height: H, data };
}

const SKY = [40, 60, 90];
const BOX = [10, 5, 30, 25]; // 400 pixels
const MASK = picture([0, 0, 0], BOX, [255, 255, 255]);

test('flat and textured shares', () => {
  assert.equal(flatShare(picture(SKY)), 1);
  assert.equal(flatShare(picture(SKY, BOX, [0, 0, 0])), (W * H - 400) / (W * H));
  const shown = picture(SKY, BOX, [200, 120, 40]);
  assert.equal(textureShare(shown, shown, MASK), 0);
  // The images change half of the model.
  assert.equal(textureShare(shown, picture([200, 120, 40], [10, 5, 20, 25], [90, 90, 90]), MASK), 0.5);
  assert.equal(textureShare(shown, shown, picture([0, 0, 0])), 0);
});

test('burnt share of the model', () => {
  // White outside the model does not count; a quarter of the model at full
  // white does, a near-white (253) or a white in two channels only does not.
  assert.equal(burntShare(picture([255, 255, 255], BOX, [200, 200, 200]), MASK), 0);
  assert.equal(burntShare(picture(SKY, [10, 5, 30, 10], [255, 255, 255]), MASK), 0.25);
  assert.equal(burntShare(picture(SKY, BOX, [253, 255, 255]), MASK), 0);
  assert.equal(burntShare(picture(SKY, BOX, [255, 255, 200]), MASK), 0);
  assert.equal(burntShare(picture(SKY, BOX, [255, 255, 255]), picture([0, 0, 0])), 0);
});

test('mean colour of a square', () => {
  const p = picture(SKY, BOX, [200, 120, 40]);
  assert.deepEqual(meanColour(p, 20, 15, 2), [200, 120, 40]);
  // Half inside the box (x 8..12 across its edge at 10): 2 columns of sky, 3 of box.
  assert.deepEqual(meanColour(p, 10, 15, 2), [136, 96, 60]);
  // Cut at the corner: 3 x 3 pixels of sky.
  assert.deepEqual(meanColour(p, 0, 0, 2), SKY);
});

test('screenshot checker', async (t) => {
  const cases = [
    { name: 'model shown', picture: picture(SKY, BOX, [200, 120, 40]), mask: MASK, problems: [] },
    { name: 'blank canvas', picture: picture([0, 0, 0]), mask: MASK, problems: ['blank'] },
    { name: 'model out of view', picture: picture(SKY), mask: picture([0, 0, 0]), problems: ['blank', 'not in view'] },
    { name: 'model in the background colour', picture: picture(SKY, BOX, SKY.map((c) => c + 8)), mask: MASK, problems: ['blank', 'does not show'] },
    { name: 'just beyond the tolerance', picture: picture(SKY, BOX, SKY.map((c) => c + 9)), mask: MASK, problems: [] },
    { name: 'model under 50 pixels', picture: picture(SKY, [0, 0, 7, 7], [255, 0, 0]), mask: picture([0, 0, 0], [0, 0, 7, 7], [255, 255, 255]), problems: ['not in view'] },
    { name: 'only a sliver of the model shows', picture: picture(SKY, [10, 5, 30, 9], [255, 0, 0]), mask: MASK, problems: ['does not show'] },
    // A grey wall before the camera: the model everywhere, in one colour
    // but for 2 % of the picture.
    { name: 'a wall of one colour', picture: picture([200, 200, 200], [0, 0, 5, 5], [0, 0, 0]), mask: picture([255, 255, 255]), problems: ['nearly one colour'] },
    // A see-through model (a decal, a fog sheet) hides nothing, so it need
    // not differ from the background; an opaque one must.
    { name: 'a see-through model', picture: picture(SKY, [0, 0, 5, 5], [255, 0, 0]), mask: MASK, seen: picture([0, 0, 0]), problems: [] },
    { name: 'an opaque model in the backdrop colour', picture: picture(SKY, [0, 0, 5, 5], [255, 0, 0]), mask: MASK, seen: MASK, problems: ['does not show'] },
    // The backdrop on 97.3 % of the picture: a small model, not a wall.
    { name: 'a small model on a flat backdrop', picture: picture(SKY, [0, 0, 8, 4], [255, 0, 0]), mask: picture([0, 0, 0], [0, 0, 8, 8], [255, 255, 255]), seen: picture([0, 0, 0], [0, 0, 8, 4], [255, 255, 255]), problems: [] },
    { name: 'one colour on 96 % of the picture', picture: picture([200, 200, 200], [0, 0, 8, 6], [0, 0, 0]), mask: picture([255, 255, 255]), problems: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const verdict = checkPictures({ picture: c.picture, background: picture(SKY), mask: c.mask, ...(c.seen && { seen: c.seen }) });
      assert.equal(verdict.problems.length, c.problems.length, verdict.problems.join('; '));
      c.problems.forEach((word, i) => assert.match(verdict.problems[i], new RegExp(word)));
      assert.equal(verdict.ok, c.problems.length === 0);
    });
  }
  await t.test('pictures of different sizes', () => {
    const small = { width: 2, height: 2, data: new Uint8Array(16) };
    assert.match(checkPictures({ picture: picture(SKY), background: small, mask: MASK }).problems[0], /2x2, not 40x30/);
  });
  await t.test('share of changed pixels and the common colour', () => {
    assert.equal(changedShare(picture(SKY), picture(SKY, BOX, [0, 0, 0])), 400 / (W * H));
    assert.equal(changedShare(picture(SKY), picture(SKY)), 0);
    assert.deepEqual(commonColour(picture(SKY, BOX, [1, 2, 3])), SKY);
    assert.deepEqual(commonColour(picture(SKY, [0, 0, 40, 20], [1, 2, 3])), [1, 2, 3]);
  });
});

// A camera at the origin looking along -Z, 90 degrees of view both ways
// (near 0.1, far 100), pitched up by a given angle.
function view(pitch = 0) {
  const [n, f] = [0.1, 100];
  const [c, s] = [Math.cos(pitch), Math.sin(pitch)];
  return {
    projectionInverse: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -(f - n) / (2 * f * n), 0, 0, -1, (f + n) / (2 * f * n)],
    world: [1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1],
  };
}

test('backdrop gradient in the picture', async (t) => {
  const G = { zenith: [0, 0, 1], sky: [0, 1, 1], ground: [1, 1, 0], nadir: [1, 0, 0] };
  const paint = (v, flip) => {
    const data = new Uint8Array(W * W * 4);
    for (let y = 0; y < W; ++y)
      for (let x = 0; x < W; ++x) {
        const e = pixelElevation(v, x, y, W, W) * (flip ? -1 : 1);
        data.set([...gradientColour(G, e).map((c) => Math.round(c * 255)), 255], (y * W + x) * 4);
      }
    return { width: W, height: W, data };
  };
  await t.test('elevation of pixels', () => {
    const near = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} != ${b}`);
    near(pixelElevation(view(), 20, 0, W, W), Math.atan2(1 - 1 / W, Math.hypot(0.5 / W * 2, 1)));
    near(pixelElevation(view(), 0, W - 1, W, W), -Math.atan2(1 - 1 / W, Math.hypot(1 - 1 / W, 1)));
    near(pixelElevation(view(Math.PI / 2), 20, 20, W, W), Math.PI / 2 - Math.atan2(Math.hypot(0.5 / W * 2, 0.5 / W * 2), 1));
  });
  for (const pitch of [0, 0.6, -1.2]) {
    await t.test(`as drawn, camera pitched ${pitch}`, () => assert.deepEqual(checkGradient(paint(view(pitch)), G, view(pitch)), []));
    await t.test(`upside down, camera pitched ${pitch}`, () => {
      const problems = checkGradient(paint(view(pitch), true), G, view(pitch));
      assert.equal(problems.length, 1);
      assert.match(problems[0], /not the gradient of the scene extras at \d+ of \d+ points/);
    });
  }
});

test('scene extras', async (t) => {
  const G = { zenith: [0, 0, 1], sky: [0, 1, 1], ground: [1, 1, 0], nadir: [1, 0, 0] };
  const cases = [
    { name: 'none', extras: undefined, background: null, ambient: null, problems: [] },
    { name: 'other extras only', extras: { author: 'x' }, background: null, ambient: null, problems: [] },
    { name: 'solid', extras: { background: { type: 'solid', color: [0.1, 0.2, 0.3] } }, background: { type: 'solid', color: [0.1, 0.2, 0.3] }, ambient: null, problems: [] },
    { name: 'gradient and ambient', extras: { background: { type: 'gradient', ...G }, ambient: [0.5, 0.5, 2] }, background: { type: 'gradient', ...G }, ambient: [0.5, 0.5, 2], problems: [] },
    { name: 'gradient without nadir', extras: { background: { type: 'gradient', ...G, nadir: undefined } }, background: null, ambient: null, problems: ['background.nadir'] },
    { name: 'unknown type', extras: { background: { type: 'image' } }, background: null, ambient: null, problems: ['"image", not'] },
    { name: 'colour of two numbers', extras: { background: { type: 'solid', color: [1, 1] } }, background: null, ambient: null, problems: ['background.color'] },
    { name: 'negative colour', extras: { background: { type: 'solid', color: [1, -1, 0] } }, background: null, ambient: null, problems: ['background.color'] },
    { name: 'colour as text', extras: { ambient: ['1', '1', '1'] }, background: null, ambient: null, problems: ['ambient is not'] },
    { name: 'background not an object', extras: { background: 'blue' }, background: null, ambient: null, problems: ['background is not an object'] },
    { name: 'extras not an object', extras: [1], background: null, ambient: null, problems: ['scene extras is not an object'] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const got = readSceneExtras(c.extras);
      assert.deepEqual(got.background, c.background);
      assert.deepEqual(got.ambient, c.ambient);
      assert.equal(got.problems.length, c.problems.length, got.problems.join('; '));
      c.problems.forEach((text, i) => assert.ok(got.problems[i].includes(text), got.problems[i]));
    });
  }
  const FOG = { type: 'linear', near: 10, far: 30, min_amount: 0.2, max_amount: 0.8, color: [1, 1, 1], backdrop: true };
  const fogCases = [
    { name: 'fog', extras: { fog: FOG }, problems: [] },
    { name: 'fog of an unknown type', extras: { fog: { ...FOG, type: 'exp2' } }, problems: ['fog.type'] },
    { name: 'fog amount above 1', extras: { fog: { ...FOG, max_amount: 2 } }, problems: ['fog.max_amount'] },
    { name: 'fog distance negative', extras: { fog: { ...FOG, near: -1 } }, problems: ['fog.near'] },
    { name: 'fog backdrop not a flag', extras: { fog: { ...FOG, backdrop: 'on' } }, problems: ['fog.backdrop'] },
    { name: 'fog without a colour', extras: { fog: { ...FOG, color: undefined } }, problems: ['fog.color'] },
    { name: 'fog not an object', extras: { fog: 1 }, problems: ['fog is not an object'] },
  ];
  for (const c of fogCases) {
    await t.test(c.name, () => {
      const got = readSceneExtras(c.extras);
      assert.equal(got.fog === null, c.problems.length > 0);
      assert.equal(got.problems.length, c.problems.length, got.problems.join('; '));
      c.problems.forEach((text, i) => assert.ok(got.problems[i].includes(text), got.problems[i]));
    });
  }
  await t.test('fog amount by distance', () => {
    const close = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} != ${b}`);
    const fog = readSceneExtras({ fog: FOG }).fog;
    close(fogAmount(fog, 0), 0.2);
    close(fogAmount(fog, 10), 0.2);
    close(fogAmount(fog, 20), 0.5);
    close(fogAmount(fog, 30), 0.8);
    close(fogAmount(fog, 1e9), 0.8);
    // Halfway the nonlinear fogs are thicker: 1 - 0.5^2, 1 - 0.5^3 of the way.
    close(fogAmount({ ...fog, type: 'nonlinear1' }, 20), 0.2 + 0.6 * 0.75);
    close(fogAmount({ ...fog, type: 'nonlinear2' }, 20), 0.2 + 0.6 * 0.875);
    // Equal distances: a step at them.
    close(fogAmount({ ...fog, far: 10 }, 9.9), 0.2);
    close(fogAmount({ ...fog, far: 10 }, 10), 0.8);
  });
  await t.test('fogged backdrop', () => {
    const fog = readSceneExtras({ fog: FOG }).fog;
    const solid = { type: 'solid', color: [0, 0.5, 1] };
    const seen = backdropSeen(solid, fog).color;
    [0.8, 0.9, 1].forEach((v, i) => assert.ok(Math.abs(seen[i] - v) < 1e-9, `${seen}`));
    assert.equal(backdropSeen(solid, { ...fog, backdrop: false }), solid);
    assert.equal(backdropSeen(solid, null), solid);
    const gradient = backdropSeen({ type: 'gradient', ...G }, fog);
    assert.ok(Math.abs(gradient.nadir[1] - 0.8) < 1e-9 && Math.abs(gradient.zenith[2] - 1) < 1e-9);
  });
  await t.test('gradient colours by elevation', () => {
    const close = (a, b) => a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-9, `${a} != ${b}`));
    close(gradientColour(G, 0), G.sky);
    close(gradientColour(G, Math.PI / 2), G.zenith);
    close(gradientColour(G, 2), G.zenith);
    close(gradientColour(G, Math.PI / 4), [0, 0.5, 1]);
    close(gradientColour(G, -1e-12), G.ground);
    close(gradientColour(G, -Math.PI / 4), [1, 0.5, 0]);
    close(gradientColour(G, -Math.PI / 2), G.nadir);
    const rows = gradientRows(G, 4); // elevations -67.5, -22.5, 22.5, 67.5 degrees
    assert.deepEqual([...rows], [255, 64, 0, 255, 255, 191, 0, 255, 0, 191, 255, 255, 0, 64, 255, 255]);
  });
});

test('validator verdict', async (t) => {
  await t.test('allowed-warnings list', () => {
    const allowed = readAllowed('# comment\n\nNODE_EMPTY  nulls of the scene stay as empty nodes # why\nUNUSED_OBJECT kept\n');
    assert.deepEqual([...allowed], [['NODE_EMPTY', 'nulls of the scene stay as empty nodes'], ['UNUSED_OBJECT', 'kept']]);
    assert.throws(() => readAllowed('NODE_EMPTY\n', 'list'), /list:1: expected a warning code and its reason/);
    assert.throws(() => readAllowed('A x\nA y\n', 'list'), /list:2: A is listed twice/);
  });
  const issue = (severity, code) => ({ severity, code, message: code, pointer: '/nodes/0' });
  const report = (messages, extra = {}) => ({
    issues: {
      numErrors: messages.filter((m) => m.severity === 0).length,
      numWarnings: messages.filter((m) => m.severity === 1).length,
      numInfos: messages.filter((m) => m.severity === 2).length,
      numHints: messages.filter((m) => m.severity === 3).length,
      messages,
      truncated: false,
      ...extra,
    },
  });
  const allowed = new Map([['NODE_EMPTY', 'reason']]);
  const cases = [
    { name: 'clean', report: report([]), ok: true },
    { name: 'infos and hints only', report: report([issue(2, 'UNUSED_OBJECT'), issue(3, 'X')]), ok: true },
    { name: 'an error', report: report([issue(0, 'ACCESSOR_INDEX_OOB')]), ok: false },
    { name: 'a listed warning', report: report([issue(1, 'NODE_EMPTY'), issue(1, 'NODE_EMPTY')]), ok: true, seen: 2 },
    { name: 'an unlisted warning', report: report([issue(1, 'NODE_EMPTY'), issue(1, 'CAMERA_YFOV_GEQUAL_PI')]), ok: false, seen: 1 },
    { name: 'issues left out of the report', report: report([issue(2, 'UNUSED_OBJECT')], { numErrors: 3 }), ok: false },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const verdict = judge(c.report, allowed);
      assert.equal(verdict.ok, c.ok, verdict.text);
      assert.equal(verdict.allowedSeen.get('NODE_EMPTY') ?? 0, c.seen ?? 0);
    });
  }
});
