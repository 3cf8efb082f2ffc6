// The scene extras that lwimport writes beside the glTF content: the backdrop,
// the ambient light and the fog, which glTF itself has no place for.  README.md states
// the form.  Plain functions without three.js, so Node can test them too.

const GRADIENT_KEYS = ['zenith', 'sky', 'ground', 'nadir'];

function readColour(value, where, problems) {
  const ok =
    Array.isArray(value) &&
    value.length === 3 &&
    value.every((c) => typeof c === 'number' && Number.isFinite(c) && c >= 0);
  if (!ok) {
    problems.push(`${where} is not [r, g, b] with three numbers of 0 or more`);
    return null;
  }
  return value.slice();
}

// LightWave's fog types and the power of their curve (fogAmount).
export const FOG_POWERS = { linear: 1, nonlinear1: 2, nonlinear2: 3 };

function readFog(fog, problems) {
  if (typeof fog !== 'object' || fog === null || Array.isArray(fog)) {
    problems.push('fog is not an object');
    return null;
  }
  const bad = [];
  if (!(fog.type in FOG_POWERS)) bad.push(`fog.type is ${JSON.stringify(fog.type)}, not "linear", "nonlinear1" or "nonlinear2"`);
  for (const key of ['near', 'far'])
    if (!(typeof fog[key] === 'number' && Number.isFinite(fog[key]) && fog[key] >= 0)) bad.push(`fog.${key} is not a number of 0 or more`);
  for (const key of ['min_amount', 'max_amount'])
    if (!(typeof fog[key] === 'number' && fog[key] >= 0 && fog[key] <= 1)) bad.push(`fog.${key} is not a number from 0 to 1`);
  if (typeof fog.backdrop !== 'boolean') bad.push('fog.backdrop is not true or false');
  const color = readColour(fog.color, 'fog.color', bad);
  problems.push(...bad);
  if (bad.length) return null;
  return {
    type: fog.type,
    near: fog.near,
    far: fog.far,
    minAmount: fog.min_amount,
    maxAmount: fog.max_amount,
    color,
    backdrop: fog.backdrop,
  };
}

// The fog's amount (0 clear to 1 the fog's colour) at a distance from the
// camera: the minimum amount up to the near distance, the maximum beyond the
// far one, between them linear, or for the nonlinear types 1 - (1 - t)^2
// and 1 - (1 - t)^3 (faster near the camera, as LightWave's nonlinear fogs
// are described; LightWave's own curves are not published).
export function fogAmount(fog, distance) {
  const span = fog.far - fog.near;
  const t = span > 0 ? Math.min(1, Math.max(0, (distance - fog.near) / span)) : distance >= fog.near ? 1 : 0;
  const shaped = 1 - (1 - t) ** FOG_POWERS[fog.type];
  return fog.minAmount + (fog.maxAmount - fog.minAmount) * shaped;
}

// The backdrop as drawn: with the fog's backdrop flag, every colour of it
// blended towards the fog's colour by the maximum amount (the backdrop is
// beyond every distance).
export function backdropSeen(background, fog) {
  if (!background || !fog?.backdrop) return background;
  const blend = (c) => c.map((v, i) => v + (fog.color[i] - v) * fog.maxAmount);
  if (background.type === 'solid') return { type: 'solid', color: blend(background.color) };
  const out = { type: 'gradient' };
  for (const key of GRADIENT_KEYS) out[key] = blend(background[key]);
  return out;
}

// Reads scene.extras.  Returns { background, ambient, fog, problems }:
// background is null (none given), { type: 'solid', color } or
// { type: 'gradient', zenith, sky, ground, nadir }; ambient is null or
// [r, g, b]; fog is null or { type, near, far, minAmount, maxAmount, color,
// backdrop }; problems lists every departure from the form, each a sentence.
export function readSceneExtras(extras) {
  const problems = [];
  let background = null;
  let ambient = null;
  let fog = null;
  if (extras === undefined || extras === null) return { background, ambient, fog, problems };
  if (typeof extras !== 'object' || Array.isArray(extras)) {
    problems.push('scene extras is not an object');
    return { background, ambient, fog, problems };
  }
  const bg = extras.background;
  if (bg !== undefined) {
    if (typeof bg !== 'object' || bg === null || Array.isArray(bg)) {
      problems.push('background is not an object');
    } else if (bg.type === 'solid') {
      const color = readColour(bg.color, 'background.color', problems);
      if (color) background = { type: 'solid', color };
    } else if (bg.type === 'gradient') {
      const g = { type: 'gradient' };
      for (const key of GRADIENT_KEYS) g[key] = readColour(bg[key], `background.${key}`, problems);
      if (GRADIENT_KEYS.every((key) => g[key])) background = g;
    } else {
      problems.push(`background.type is ${JSON.stringify(bg.type)}, not "solid" or "gradient"`);
    }
  }
  if (extras.ambient !== undefined) ambient = readColour(extras.ambient, 'ambient', problems);
  if (extras.fog !== undefined) fog = readFog(extras.fog, problems);
  return { background, ambient, fog, problems };
}

// The gradient's colour at an elevation in radians (-pi/2 straight down to
// pi/2 straight up): sky at the horizon blending to zenith overhead, ground
// just below the horizon blending to nadir underfoot, linear in the angle.
export function gradientColour(gradient, elevation) {
  const half = Math.PI / 2;
  const e = Math.max(-half, Math.min(half, elevation));
  const [from, to, t] =
    e >= 0 ? [gradient.sky, gradient.zenith, e / half] : [gradient.ground, gradient.nadir, -e / half];
  return [0, 1, 2].map((i) => from[i] + (to[i] - from[i]) * t);
}

// Rows of an equirectangular picture of the gradient, bottom row first, as
// 8-bit RGBA with the colours taken as sRGB-encoded values.
export function gradientRows(gradient, height) {
  const data = new Uint8Array(height * 4);
  for (let row = 0; row < height; ++row) {
    const elevation = ((row + 0.5) / height) * Math.PI - Math.PI / 2;
    const c = gradientColour(gradient, elevation);
    for (let i = 0; i < 3; ++i) data[row * 4 + i] = Math.round(Math.min(1, c[i]) * 255);
    data[row * 4 + 3] = 255;
  }
  return data;
}
