import { gradientColour } from '../extras.js';

// Judges the viewer's screenshots of one file.  Three pictures of the same
// view: the picture itself, the background alone (the model hidden) and the
// mask (the model in white on black).  Each is { width, height, data } with
// RGBA bytes, as pngjs decodes them.

export const LIMITS = {
  tolerance: 8, // largest channel difference still taken as the same colour
  minModelPixels: 50, // fewer mask pixels than this: the model is not in view
  minDifferent: 0.5, // share of the model's pixels that must differ from the background
  maxFlat: 0.97, // largest share of the picture in one colour
  minTextured: 0.02, // share of a textured model's pixels its images must change
  maxBurnt: 0.05, // largest share of the model's pixels at full white (--must-not-burn)
};

// Share of the model's pixels (white in the mask) that the picture shows at
// full white in red, green and blue: an over-exposed light set.
export function burntShare(picture, mask) {
  let model = 0;
  let burnt = 0;
  const d = picture.data;
  for (let i = 0; i < d.length; i += 4) {
    if (mask.data[i] + mask.data[i + 1] + mask.data[i + 2] < 3 * 128) continue;
    ++model;
    if (d[i] >= 254 && d[i + 1] >= 254 && d[i + 2] >= 254) ++burnt;
  }
  return model ? burnt / model : 0;
}

const differs = (a, i, b, j, tolerance) =>
  Math.abs(a[i] - b[j]) > tolerance || Math.abs(a[i + 1] - b[j + 1]) > tolerance || Math.abs(a[i + 2] - b[j + 2]) > tolerance;

// { ok, problems: [sentences], modelPixels, modelShare, differentShare }
// `seen` (optional) is the silhouette of what the model hides (its
// see-through parts left out); without it the mask stands for it.  A model
// that hides nothing (all see-through) need not differ from the background.
export function checkPictures({ picture, background, mask, seen = mask }, limits = LIMITS) {
  const problems = [];
  const { width, height } = picture;
  for (const [name, p] of [['background', background], ['mask', mask], ['seen', seen]])
    if (p.width !== width || p.height !== height)
      return { ok: false, problems: [`the ${name} picture is ${p.width}x${p.height}, not ${width}x${height}`] };
  const pixels = width * height;
  const d = picture.data;
  const white = (p, i) => p.data[i] + p.data[i + 1] + p.data[i + 2] >= 3 * 128;

  let blank = true;
  for (let i = 4; i < pixels * 4 && blank; i += 4) blank = !differs(d, i, d, 0, limits.tolerance);
  if (blank) problems.push('the picture is blank (one colour all over)');

  let modelPixels = 0;
  let seenPixels = 0;
  let different = 0;
  for (let i = 0; i < pixels * 4; i += 4) {
    if (white(mask, i)) ++modelPixels;
    if (!white(seen, i)) continue;
    ++seenPixels;
    if (differs(d, i, background.data, i, limits.tolerance)) ++different;
  }
  const modelShare = modelPixels / pixels;
  const differentShare = seenPixels ? different / seenPixels : 0;
  // A model before most of the view in one colour: a wall, not a scene.
  const flat = flatShare(picture, limits.tolerance);
  if (!blank && flat >= limits.maxFlat && modelShare >= 0.5)
    problems.push(`the picture is nearly one colour (${(flat * 100).toFixed(1)} % of it)`);
  if (modelPixels < limits.minModelPixels)
    problems.push(`the model is not in view (${modelPixels} pixels of ${pixels} in the mask)`);
  else if (seenPixels >= limits.minModelPixels && differentShare < limits.minDifferent)
    problems.push(
      `the model does not show against the background (${(differentShare * 100).toFixed(1)} % of its ` +
        `${seenPixels} pixels differ, at least ${limits.minDifferent * 100} % needed)`,
    );
  return { ok: problems.length === 0, problems, modelPixels, modelShare, seenPixels, differentShare };
}

// Share of the picture's pixels within the tolerance of its commonest
// colour: near 1, the picture is one flat colour (a wall in front of the
// camera, a model lit to one colour).
export function flatShare(p, tolerance = LIMITS.tolerance) {
  const [r, g, b] = commonColour(p);
  let same = 0;
  const pixels = p.width * p.height;
  for (let i = 0; i < pixels * 4; i += 4)
    if (Math.abs(p.data[i] - r) <= tolerance && Math.abs(p.data[i + 1] - g) <= tolerance && Math.abs(p.data[i + 2] - b) <= tolerance)
      ++same;
  return pixels ? same / pixels : 1;
}

// Share of the model's pixels (white in the mask) that differ between the
// picture and the picture of the model without its images.
export function textureShare(picture, plain, mask, tolerance = LIMITS.tolerance) {
  let model = 0;
  let changed = 0;
  for (let i = 0; i < picture.width * picture.height * 4; i += 4) {
    if (mask.data[i] + mask.data[i + 1] + mask.data[i + 2] < 3 * 128) continue;
    ++model;
    if (differs(picture.data, i, plain.data, i, tolerance)) ++changed;
  }
  return model ? changed / model : 0;
}

// Share of pixels that differ between two pictures of the same size.
export function changedShare(a, b, tolerance = LIMITS.tolerance) {
  let changed = 0;
  const pixels = a.width * a.height;
  for (let i = 0; i < pixels * 4; i += 4) if (differs(a.data, i, b.data, i, tolerance)) ++changed;
  return changed / pixels;
}

// The colour most pixels have, as [r, g, b].
export function commonColour(p) {
  const counts = new Map();
  let best = 0;
  let colour = 0;
  for (let i = 0; i < p.width * p.height * 4; i += 4) {
    const key = (p.data[i] << 16) | (p.data[i + 1] << 8) | p.data[i + 2];
    const n = (counts.get(key) ?? 0) + 1;
    counts.set(key, n);
    if (n > best) [best, colour] = [n, key];
  }
  return [colour >> 16, (colour >> 8) & 255, colour & 255];
}

// The mean [r, g, b] (rounded) of the square of pixels within `radius` of
// (x, y), row 0 at the top, cut at the picture's edges.
export function meanColour(p, x, y, radius) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let py = Math.max(0, y - radius); py <= Math.min(p.height - 1, y + radius); ++py)
    for (let px = Math.max(0, x - radius); px <= Math.min(p.width - 1, x + radius); ++px) {
      const i = (py * p.width + px) * 4;
      for (let c = 0; c < 3; ++c) sum[c] += p.data[i + c];
      ++n;
    }
  return sum.map((v) => (n ? Math.round(v / n) : 0));
}

// A point through a 4x4 matrix given as 16 numbers in column order.
function transform(m, [x, y, z]) {
  const w = m[3] * x + m[7] * y + m[11] * z + m[15];
  return [0, 1, 2].map((r) => (m[r] * x + m[r + 4] * y + m[r + 8] * z + m[r + 12]) / w);
}

// The elevation (radians above the horizon, +Y up) of the view direction
// through the centre of pixel (px, py), row 0 at the top, for the camera
// view = { projectionInverse, world }.
export function pixelElevation(view, px, py, width, height) {
  const x = ((px + 0.5) / width) * 2 - 1;
  const y = 1 - ((py + 0.5) / height) * 2;
  const near = transform(view.world, transform(view.projectionInverse, [x, y, -1]));
  const mid = transform(view.world, transform(view.projectionInverse, [x, y, 0]));
  const d = mid.map((v, i) => v - near[i]);
  return Math.asin(Math.max(-1, Math.min(1, d[1] / Math.hypot(...d))));
}

// Compares the background picture with the gradient on a grid of points,
// leaving out those next to the horizon, where the gradient has its edge.
// Returns a list of problems (empty when it matches).
export function checkGradient(background, gradient, view, { tolerance = 6, grid = 16, horizon = 0.035 } = {}) {
  const { width, height, data } = background;
  let tried = 0;
  const wrong = [];
  for (let gy = 0; gy < grid; ++gy)
    for (let gx = 0; gx < grid; ++gx) {
      const px = Math.floor(((gx + 0.5) / grid) * width);
      const py = Math.floor(((gy + 0.5) / grid) * height);
      const elevation = pixelElevation(view, px, py, width, height);
      if (Math.abs(elevation) < horizon) continue;
      ++tried;
      const want = gradientColour(gradient, elevation).map((c) => Math.round(Math.min(1, c) * 255));
      const i = (py * width + px) * 4;
      const got = [data[i], data[i + 1], data[i + 2]];
      if (got.some((c, k) => Math.abs(c - want[k]) > tolerance)) wrong.push({ px, py, elevation, got, want });
    }
  if (wrong.length === 0) return [];
  const w = wrong[0];
  const degrees = ((w.elevation * 180) / Math.PI).toFixed(1);
  return [
    `the backdrop is not the gradient of the scene extras at ${wrong.length} of ${tried} points ` +
      `(at ${w.px},${w.py}, ${degrees} degrees: rgb(${w.got}) instead of rgb(${w.want}))`,
  ];
}
