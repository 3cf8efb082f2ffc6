// Writes small glTF files for developing and checking the export checks
// without lwimport: a textured cube seen by a camera, lit by a directional and
// a spot light (KHR_lights_punctual), a backdrop and ambient light in the
// scene extras, and one animation (linear rotation, cubic-spline translation).
// Besides the good files, variants that the checks must refuse.
// Usage: node make-fixtures.mjs OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { PNG } from 'pngjs';

// name -> what it is; the export stage states what it expects of each.
export const FIXTURES = {
  'cube.glb': 'binary glTF, solid backdrop, animated',
  'cube-gradient.gltf': 'JSON glTF with its buffer and image beside it, gradient backdrop',
  'object.glb': 'the cube alone, as an object file exports: no camera, lights, backdrop or animation',
  'warning.glb': 'valid, with one validator warning (alphaCutoff on an opaque material)',
  'broken.glb': 'an index beyond the vertices: the validator reports an error',
  'away.glb': 'the camera looks away from the cube: the picture is the backdrop alone',
  'camouflage.glb': 'an unlit cube in the backdrop colour: drawn, but not to be seen',
  'wall.glb': 'the camera just before an unlit face: the picture is one flat colour',
  'washed-out.glb': 'the textured cube glowing white: its texture does not show',
  'bad-extras.glb': 'a backdrop the scene extras do not define',
  'remote-image.gltf': 'a texture from another address (loopback, never served): the page must load nothing from elsewhere',
};

const SOLID = [0.3, 0.5, 0.7];
const GRADIENT = { zenith: [0.05, 0.1, 0.4], sky: [0.55, 0.7, 0.95], ground: [0.35, 0.3, 0.25], nadir: [0.1, 0.08, 0.05] };

const sub = (a, b) => a.map((v, i) => v - b[i]);
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const normalise = (a) => a.map((v) => v / Math.hypot(...a));
const srgbToLinear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);

// The rotation that turns a node's -Z (where glTF cameras and lights point)
// towards target, with +Y kept up: a quaternion [x, y, z, w].
function lookAt(eye, target) {
  const z = normalise(sub(eye, target));
  const x = normalise(cross([0, 1, 0], z));
  const y = cross(z, x);
  const [m00, m11, m22] = [x[0], y[1], z[2]];
  const trace = m00 + m11 + m22;
  if (trace > 0) {
    const s = 0.5 / Math.sqrt(trace + 1);
    return [(y[2] - z[1]) * s, (z[0] - x[2]) * s, (x[1] - y[0]) * s, 0.25 / s];
  }
  if (m00 > m11 && m00 > m22) {
    const s = 2 * Math.sqrt(1 + m00 - m11 - m22);
    return [0.25 * s, (y[0] + x[1]) / s, (z[0] + x[2]) / s, (y[2] - z[1]) / s];
  }
  if (m11 > m22) {
    const s = 2 * Math.sqrt(1 + m11 - m00 - m22);
    return [(y[0] + x[1]) / s, 0.25 * s, (z[1] + y[2]) / s, (z[0] - x[2]) / s];
  }
  const s = 2 * Math.sqrt(1 + m22 - m00 - m11);
  return [(z[0] + x[2]) / s, (z[1] + y[2]) / s, 0.25 * s, (x[1] - y[0]) / s];
}

// A unit cube, four vertices per face so each face has its own normal and
// texture square.
function cube() {
  const faces = [
    [[1, 0, 0], [0, 0, -1], [0, 1, 0]],
    [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [1, 0, 0], [0, 0, -1]],
    [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]],
    [[0, 0, -1], [-1, 0, 0], [0, 1, 0]],
  ];
  const positions = [];
  const normals = [];
  const uvs = [];
  const indices = [];
  for (const [n, u, v] of faces) {
    const base = positions.length / 3;
    for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      positions.push(...n.map((c, i) => 0.5 * (c + a * u[i] + b * v[i])));
      normals.push(...n);
      uvs.push((a + 1) / 2, (1 - b) / 2);
    }
    indices.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  return { positions, normals, uvs, indices };
}

function checkerPng() {
  const png = new PNG({ width: 8, height: 8 });
  for (let y = 0; y < 8; ++y)
    for (let x = 0; x < 8; ++x) {
      const light = (x + y) % 2 === 0;
      png.data.set(light ? [250, 240, 220, 255] : [220, 90, 30, 255], (y * 8 + x) * 4);
    }
  return PNG.sync.write(png);
}

// glTF JSON with one binary buffer grown view by view.
function makeDocument() {
  const doc = {
    asset: { version: '2.0', generator: 'viewer/test/make-fixtures.mjs' },
    scene: 0,
    scenes: [{ name: 'Scene', nodes: [] }],
    nodes: [],
    meshes: [],
    materials: [],
    accessors: [],
    bufferViews: [],
    buffers: [{ byteLength: 0 }],
  };
  const parts = [];
  let length = 0;
  function view(bytes, target) {
    const pad = (4 - (length % 4)) % 4;
    if (pad) parts.push(Buffer.alloc(pad));
    length += pad;
    doc.bufferViews.push({ buffer: 0, byteOffset: length, byteLength: bytes.length, ...(target && { target }) });
    parts.push(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    length += bytes.length;
    doc.buffers[0].byteLength = length;
    return doc.bufferViews.length - 1;
  }
  function accessor(values, type, { indices = false, bounds = false } = {}) {
    const width = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 }[type];
    const data = indices ? new Uint16Array(values) : new Float32Array(values);
    const a = {
      bufferView: view(new Uint8Array(data.buffer), indices ? 34963 : bounds === 'vertex' ? 34962 : undefined),
      componentType: indices ? 5123 : 5126,
      count: values.length / width,
      type,
    };
    if (bounds) {
      a.min = Array.from({ length: width }, (_, i) => Math.min(...data.filter((_, j) => j % width === i)));
      a.max = Array.from({ length: width }, (_, i) => Math.max(...data.filter((_, j) => j % width === i)));
    }
    doc.accessors.push(a);
    return doc.accessors.length - 1;
  }
  const binary = () => Buffer.concat([...parts, Buffer.alloc((4 - (length % 4)) % 4)]);
  return { doc, view, accessor, binary };
}

function makeScene(variant) {
  const { doc, view, accessor, binary } = makeDocument();
  const geometry = cube();
  const indices = variant === 'broken' ? geometry.indices.map((i, k) => (k === 5 ? 99 : i)) : geometry.indices;
  const primitive = {
    attributes: {
      POSITION: accessor(geometry.positions, 'VEC3', { bounds: 'vertex' }),
      NORMAL: accessor(geometry.normals, 'VEC3', { bounds: false }),
      TEXCOORD_0: accessor(geometry.uvs, 'VEC2'),
    },
    indices: accessor(indices, 'SCALAR', { indices: true }),
    material: 0,
  };
  for (const name of ['NORMAL', 'TEXCOORD_0']) doc.bufferViews[doc.accessors[primitive.attributes[name]].bufferView].target = 34962;
  doc.meshes.push({ name: 'Cube', primitives: [primitive] });

  const external = variant === 'gradient' || variant === 'remote-image';
  const png = checkerPng();
  if (variant === 'camouflage' || variant === 'wall') {
    doc.materials.push({
      name: 'Hidden',
      pbrMetallicRoughness: { baseColorFactor: [...(variant === 'wall' ? [0.8, 0.8, 0.8] : SOLID).map(srgbToLinear), 1] },
      extensions: { KHR_materials_unlit: {} },
    });
    doc.extensionsUsed = ['KHR_materials_unlit'];
  } else {
    const uri = variant === 'remote-image' ? 'http://127.0.0.2:9/checker.png' : 'checker.png';
    doc.images = [external ? { uri } : { bufferView: view(png), mimeType: 'image/png' }];
    doc.samplers = [{ magFilter: 9728, minFilter: 9728, wrapS: 10497, wrapT: 10497 }];
    doc.textures = [{ source: 0, sampler: 0 }];
    doc.materials.push({
      name: 'Checker',
      pbrMetallicRoughness: { baseColorTexture: { index: 0 }, metallicFactor: 0, roughnessFactor: 0.6 },
      ...(variant === 'warning' && { alphaCutoff: 0.5 }),
      ...(variant === 'washed-out' && { emissiveFactor: [1, 1, 1] }),
    });
  }

  if (variant === 'object') {
    doc.nodes.push({ name: 'Cube', mesh: 0 });
    doc.scenes[0].nodes = [0];
    return { doc, bin: binary(), png, external };
  }

  // The gradient's camera looks across the horizon, so both halves show.
  const eye = variant === 'gradient' ? [2.6, 0.7, 3.6] : variant === 'wall' ? [0.42, 0.02, 0.7] : [2.2, 1.6, 3.0];
  const target =
    variant === 'away' ? [4.4, 1.6, 6.0] : variant === 'gradient' ? [0, 0.15, 0] : variant === 'wall' ? [eye[0], eye[1], 0] : [0, 0, 0];
  doc.cameras = [{ name: 'Camera', type: 'perspective', perspective: { yfov: 0.6, aspectRatio: 4 / 3, znear: 0.1, zfar: 100 } }];
  doc.extensionsUsed = [...(doc.extensionsUsed ?? []), 'KHR_lights_punctual'];
  doc.extensions = {
    KHR_lights_punctual: {
      lights: [
        { name: 'Sun', type: 'directional', color: [1, 0.97, 0.9], intensity: 2 },
        { name: 'Spot', type: 'spot', color: [0.9, 0.95, 1], intensity: 4, spot: { innerConeAngle: 0.3, outerConeAngle: 0.5 } },
      ],
    },
  };
  doc.nodes.push(
    { name: 'Cube', mesh: 0 },
    { name: 'Camera', camera: 0, translation: eye, rotation: lookAt(eye, target) },
    { name: 'Sun', rotation: lookAt([2, 4, 3], [0, 0, 0]), extensions: { KHR_lights_punctual: { light: 0 } } },
    { name: 'Spot', translation: [-2, 2, 2], rotation: lookAt([-2, 2, 2], [0, 0, 0]), extensions: { KHR_lights_punctual: { light: 1 } } },
  );
  doc.scenes[0].nodes = [0, 1, 2, 3];
  doc.scenes[0].extras = {
    background:
      variant === 'bad-extras'
        ? { type: 'image', image: 'sky.iff' }
        : variant === 'gradient'
          ? { type: 'gradient', ...GRADIENT }
          : { type: 'solid', color: SOLID },
    ambient: [0.2, 0.2, 0.25],
  };

  // A quarter turn a second about Y, and a rise and fall on a cubic spline
  // (in-tangent, value, out-tangent per key).
  const times = accessor([0, 1, 2], 'SCALAR', { bounds: true });
  const half = Math.SQRT1_2;
  const rotation = accessor([0, 0, 0, 1, 0, half, 0, half, 0, 1, 0, 0], 'VEC4');
  const zero = [0, 0, 0];
  const rise = accessor([...zero, 0, 0, 0, ...zero, ...zero, 0, 0.3, 0, ...zero, ...zero, 0, 0, 0, ...zero], 'VEC3');
  doc.animations = [
    {
      name: 'Turn',
      samplers: [
        { input: times, output: rotation, interpolation: 'LINEAR' },
        { input: times, output: rise, interpolation: 'CUBICSPLINE' },
      ],
      channels: [
        { sampler: 0, target: { node: 0, path: 'rotation' } },
        { sampler: 1, target: { node: 0, path: 'translation' } },
      ],
    },
  ];
  return { doc, bin: binary(), png, external };
}

function glb(doc, bin) {
  const json = Buffer.from(JSON.stringify(doc));
  const jsonChunk = Buffer.concat([json, Buffer.alloc((4 - (json.length % 4)) % 4, 0x20)]);
  const header = Buffer.alloc(12);
  header.write('glTF', 0, 'latin1');
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonChunk.length + 8 + bin.length, 8);
  const chunk = (data, type) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(data.length, 0);
    h.writeUInt32LE(type, 4);
    return Buffer.concat([h, data]);
  };
  return Buffer.concat([header, chunk(jsonChunk, 0x4e4f534a), chunk(bin, 0x004e4942)]);
}

export function writeFixtures(out) {
  fs.mkdirSync(out, { recursive: true });
  for (const name of Object.keys(FIXTURES)) {
    const variant = name.replace(/\.(glb|gltf)$/, '').replace(/^cube-?/, '') || 'cube';
    const { doc, bin, png, external } = makeScene(variant);
    if (external) {
      const base = name.replace(/\.gltf$/, '');
      doc.buffers[0].uri = `${base}.bin`;
      fs.writeFileSync(path.join(out, `${base}.bin`), bin);
      fs.writeFileSync(path.join(out, 'checker.png'), png);
      fs.writeFileSync(path.join(out, name), JSON.stringify(doc, null, 1));
    } else {
      fs.writeFileSync(path.join(out, name), glb(doc, bin));
    }
  }
  return Object.keys(FIXTURES).map((name) => path.join(out, name));
}

if (process.argv[1] && path.resolve(process.argv[1]) === new URL(import.meta.url).pathname) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node make-fixtures.mjs OUT_DIR');
    process.exit(2);
  }
  const files = writeFixtures(out);
  console.log(`fixtures: ${files.length} glTF files in ${out}`);
}
