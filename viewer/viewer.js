// The viewer page: shows one glTF 2.0 file (binary or JSON) with its camera,
// its KHR_lights_punctual lights, the backdrop, ambient light and fog of the
// scene extras (see extras.js) and its animations playing.  Files come from
// ?file=NAME (relative to the page) or are dropped on the page.
//
// window.viewer serves tests and the browser console:
//   state          { ready, error, file, info, problems }
//   show(mode)     'picture', 'background' (the model hidden) or 'mask'
//                  (the model in white on black); resolves once drawn
//   setTime(t)     stops playback at t seconds; resolves once drawn
//   view()         the camera drawn last: { projectionInverse, world }, 4x4
//                  matrices as 16 numbers in column order
//   point(name)    where the centre of the named node's box is drawn, [x, y]
//                  in canvas pixels from the top left; null when not in view

import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { readSceneExtras, gradientRows, backdropSeen, FOG_POWERS } from './extras.js';

const DEFAULT_BACKGROUND = [0.15, 0.15, 0.15];
const FREE_VIEW = 'free';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('view');
const stage = document.getElementById('stage');
const ui = {
  pick: document.getElementById('pick'),
  camera: document.getElementById('camera'),
  play: document.getElementById('play'),
  time: document.getElementById('time'),
  clock: document.getElementById('clock'),
  info: document.getElementById('info'),
  message: document.getElementById('message'),
};

const state = { ready: false, error: null, file: null, info: null, problems: [] };
window.viewer = { state, show, setTime, view, point, variedImages };

let renderer = null;
try {
  renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
  renderer.setPixelRatio(window.devicePixelRatio);
} catch (e) {
  fail(`WebGL is not available in this browser: ${e.message}`);
}

const freeCamera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
const controls = new OrbitControls(freeCamera, canvas);
controls.enabled = false;

let current = null; // the shown file: { scene, root, mixer, cameras, duration, centre, radius }
let activeCamera = freeCamera;
let mode = 'picture';
const START_TIME = Number(params.get('time')) || 0;
let playing = !params.has('time'); // as asked; a file without animation stands still anyway
let time = START_TIME;
let lastFrame = performance.now();
let loadCount = 0;

function fail(text) {
  state.error = text;
  ui.message.textContent = text;
  ui.message.hidden = false;
}

function srgb([r, g, b]) {
  return new THREE.Color().setRGB(r, g, b, THREE.SRGBColorSpace);
}

function gradientTexture(gradient) {
  const height = 512;
  const width = 4; // the equirectangular picture repeats one column round the horizon
  const column = gradientRows(gradient, height);
  const data = new Uint8Array(width * height * 4);
  for (let row = 0; row < height; ++row)
    for (let x = 0; x < width; ++x) data.set(column.subarray(row * 4, row * 4 + 4), (row * width + x) * 4);
  const texture = new THREE.DataTexture(data, width, height);
  texture.colorSpace = THREE.SRGBColorSpace;
  texture.mapping = THREE.EquirectangularReflectionMapping;
  texture.magFilter = texture.minFilter = THREE.LinearFilter;
  texture.needsUpdate = true;
  return texture;
}

// LightWave's fog in place of three.js's: the distance from the camera (not
// the depth along its view), the minimum and maximum amounts and the curve
// of fogAmount (extras.js).  The uniforms are shared by every material of
// the shown file.
const fogUniforms = { lwFogAmounts: { value: new THREE.Vector2(0, 1) }, lwFogPower: { value: 1 } };
const FOG_VERTEX = '#ifdef USE_FOG\n\tvFogDepth = length( mvPosition.xyz );\n#endif';
const FOG_PARS = '#include <fog_pars_fragment>\n#ifdef USE_FOG\nuniform vec2 lwFogAmounts;\nuniform float lwFogPower;\n#endif';
const FOG_FRAGMENT = `#ifdef USE_FOG
	float lwSpan = fogFar - fogNear;
	float lwT = lwSpan > 0.0 ? clamp( ( vFogDepth - fogNear ) / lwSpan, 0.0, 1.0 ) : step( fogNear, vFogDepth );
	float fogFactor = mix( lwFogAmounts.x, lwFogAmounts.y, 1.0 - pow( 1.0 - lwT, lwFogPower ) );
	gl_FragColor.rgb = mix( gl_FragColor.rgb, fogColor, fogFactor );
#endif`;

function useLightWaveFog(material) {
  if (!material || material.userData.lwFog) return;
  material.userData.lwFog = true;
  const before = material.onBeforeCompile;
  material.onBeforeCompile = function (shader, r) {
    before.call(this, shader, r);
    if (shader.fragmentShader.includes('lwFogAmounts')) return; // patched already (a copied hook)
    Object.assign(shader.uniforms, fogUniforms);
    shader.vertexShader = shader.vertexShader.replace('#include <fog_vertex>', FOG_VERTEX);
    shader.fragmentShader = shader.fragmentShader
      .replace('#include <fog_pars_fragment>', FOG_PARS)
      .replace('#include <fog_fragment>', FOG_FRAGMENT);
  };
  const key = material.customProgramCacheKey;
  material.customProgramCacheKey = function () {
    return `${key.call(this)}|lwfog`;
  };
}

function disposeScene(scene) {
  scene.traverse((object) => {
    object.geometry?.dispose();
    for (const material of [object.material].flat()) {
      if (!material) continue;
      for (const value of Object.values(material)) if (value?.isTexture) value.dispose();
      material.dispose();
    }
  });
  if (scene.background?.isTexture) scene.background.dispose();
}

function countObjects(root, test) {
  let n = 0;
  root.traverse((object) => {
    if (test(object)) ++n;
  });
  return n;
}

function install(gltf, name) {
  if (current) disposeScene(current.scene);
  for (const material of [...plainMaterials.values(), ...seenMaterials.values()]) material.dispose();
  plainMaterials.clear();
  seenMaterials.clear();
  const json = gltf.parser.json;
  const extras = json.scenes?.[json.scene ?? 0]?.extras;
  const extrasRead = readSceneExtras(extras);
  const { ambient, fog, problems } = extrasRead;
  const background = backdropSeen(extrasRead.background, fog);

  const scene = new THREE.Scene();
  const root = gltf.scene;
  scene.add(root);
  if (fog) {
    scene.fog = new THREE.Fog(srgb(fog.color), fog.near, fog.far);
    fogUniforms.lwFogAmounts.value.set(fog.minAmount, fog.maxAmount);
    fogUniforms.lwFogPower.value = FOG_POWERS[fog.type];
    root.traverse((o) => [o.material].flat().forEach(useLightWaveFog));
  }
  scene.background =
    background?.type === 'gradient'
      ? gradientTexture(background)
      : srgb(background?.type === 'solid' ? background.color : DEFAULT_BACKGROUND);

  const fileLights = countObjects(root, (o) => o.isLight);
  if (ambient) scene.add(new THREE.AmbientLight(srgb(ambient), Math.PI));
  // A file without lights (an object rather than a scene) gets a soft sky
  // light and a key light from above the front right, so its shape shows.
  if (fileLights === 0) {
    scene.add(new THREE.HemisphereLight(0xffffff, 0x404040, 1));
    const key = new THREE.DirectionalLight(0xffffff, 2.5);
    key.position.set(1, 2, 3);
    scene.add(key);
  }

  const mixer = new THREE.AnimationMixer(root);
  time = START_TIME;
  let duration = 0;
  for (const clip of gltf.animations) {
    mixer.clipAction(clip).play();
    duration = Math.max(duration, clip.duration);
  }
  mixer.setTime(duration > 0 ? time % duration : 0);
  root.updateMatrixWorld(true);

  const box = new THREE.Box3().setFromObject(root);
  const sphere = box.isEmpty() ? new THREE.Sphere(new THREE.Vector3(), 1) : box.getBoundingSphere(new THREE.Sphere());
  const radius = Math.max(sphere.radius, 1e-6);
  const cameras = []; // those of the shown scene, in node order
  root.traverse((o) => o.isCamera && cameras.push(o));
  current = { scene, root, mixer, cameras, duration, centre: sphere.center, radius };

  ui.camera.replaceChildren();
  cameras.forEach((camera, i) => ui.camera.add(new Option(camera.name || `Camera ${i + 1}`, String(i))));
  ui.camera.add(new Option('Free view', FREE_VIEW));
  ui.camera.value = cameras.length > 0 ? '0' : FREE_VIEW;
  ui.camera.disabled = false;
  if (cameras.length > 0) useFileCamera(0);
  else frameFreeCamera();

  ui.play.disabled = ui.time.disabled = duration === 0;
  ui.time.max = String(duration);
  ui.play.textContent = playing ? 'Pause' : 'Play';

  const meshes = countObjects(root, (o) => o.isMesh);
  state.file = name;
  state.problems = problems;
  state.info = {
    meshes,
    cameras: cameras.length,
    lights: fileLights,
    animations: gltf.animations.length,
    duration,
    background: background?.type ?? 'none',
    ambient: Boolean(ambient),
    fog: fog?.type ?? 'none',
    fileCamera: activeCamera !== freeCamera,
  };
  const plural = (n, word, words = `${word}s`) => `${n} ${n === 1 ? word : words}`;
  const parts = [
    name,
    plural(meshes, 'mesh', 'meshes'),
    plural(cameras.length, 'camera'),
    fileLights ? plural(fileLights, 'light') : 'no lights (default lighting)',
    duration ? `${plural(gltf.animations.length, 'animation')} (${duration.toFixed(2)} s)` : 'no animation',
    background ? `${background.type} background` : 'no background given',
    ...(fog ? [`${fog.type} fog`] : []),
  ];
  ui.info.textContent = parts.join(' · ') + (problems.length ? ` · scene extras: ${problems.join('; ')}` : '');
  ui.info.title = ui.info.textContent;
  for (const problem of problems) console.warn(`scene extras: ${problem}`);
}

function useFileCamera(index) {
  activeCamera = current.cameras[index];
  controls.enabled = false;
}

// The free camera looks at the whole model from the front, right and above,
// or starts where the file's camera was.
function frameFreeCamera(from) {
  const { centre, radius } = current;
  freeCamera.near = radius / 100;
  freeCamera.far = radius * 100;
  if (from) {
    from.getWorldPosition(freeCamera.position);
    from.getWorldQuaternion(freeCamera.quaternion);
  } else {
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(freeCamera.fov / 2));
    freeCamera.position.copy(centre).addScaledVector(new THREE.Vector3(0.5, 0.4, 1).normalize(), distance * 1.1);
  }
  controls.target.copy(centre);
  controls.update();
  activeCamera = freeCamera;
  controls.enabled = true;
}

function resize() {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  const size = renderer.getSize(new THREE.Vector2());
  if (size.x === width && size.y === height) return;
  renderer.setSize(width, height, false);
  for (const camera of [freeCamera, ...(current?.cameras ?? [])]) {
    if (!camera.isPerspectiveCamera) continue;
    camera.aspect = width / Math.max(height, 1);
    camera.updateProjectionMatrix();
  }
}

const maskMaterials = new Map(); // one white material per side
function maskMaterial(material) {
  const side = material?.side ?? THREE.FrontSide;
  if (!maskMaterials.has(side)) maskMaterials.set(side, new THREE.MeshBasicMaterial({ color: 0xffffff, side }));
  return maskMaterials.get(side);
}

// The white silhouette of what a material hides behind it: a blended
// material where its alpha (factor times image) is at least one half.
const seenMaterials = new Map();
function seenMaterial(material) {
  if (!material?.transparent) return maskMaterial(material);
  if (!seenMaterials.has(material)) {
    const seen = new THREE.MeshBasicMaterial({
      color: 0xffffff,
      side: material.side,
      map: material.map,
      opacity: material.opacity,
      alphaTest: 0.5,
    });
    // The image gives its alpha alone; the silhouette stays white.
    seen.onBeforeCompile = (shader) => {
      shader.fragmentShader = shader.fragmentShader.replace(
        '#include <map_fragment>',
        '#ifdef USE_MAP\n\tdiffuseColor.a *= texture2D( map, vMapUv ).a;\n#endif',
      );
    };
    seenMaterials.set(material, seen);
  }
  return seenMaterials.get(material);
}

// Each material without its images, for the picture of the model untextured.
const plainMaterials = new Map();
function plainMaterial(material) {
  if (!material) return material;
  if (!plainMaterials.has(material)) {
    const plain = material.clone();
    for (const key of ['map', 'emissiveMap', 'alphaMap', 'aoMap', 'lightMap', 'specularColorMap', 'specularIntensityMap'])
      if (plain[key]) plain[key] = null;
    if (material.userData.lwFog) {
      plain.userData.lwFog = false;
      useLightWaveFog(plain);
    }
    plain.needsUpdate = true;
    plainMaterials.set(material, plain);
  }
  return plainMaterials.get(material);
}

// Whether any colour or glow image of the model holds more than one colour:
// an image of one colour (a white map) cannot show as a texture.
function variedImages() {
  if (!current) return false;
  const probe = document.createElement('canvas');
  probe.width = probe.height = 32;
  const context = probe.getContext('2d', { willReadFrequently: true });
  let varied = false;
  current.root.traverse((object) => {
    if (varied || !object.isMesh) return;
    for (const material of Array.isArray(object.material) ? object.material : [object.material])
      for (const map of [material?.map, material?.emissiveMap]) {
        const image = map?.image;
        if (varied || !image) continue;
        context.clearRect(0, 0, 32, 32);
        context.drawImage(image, 0, 0, 32, 32);
        const data = context.getImageData(0, 0, 32, 32).data;
        for (let i = 4; i < data.length && !varied; i += 4)
          for (let c = 0; c < 4; ++c) if (Math.abs(data[i + c] - data[c]) > 8) varied = true;
      }
  });
  return varied;
}

// Draws the model hidden ('background'), as a white silhouette ('mask'), as
// the silhouette of what it hides ('seen') or without its images ('plain'),
// then puts every changed setting back.
function renderPass(scene, camera) {
  if (mode === 'picture') {
    renderer.render(scene, camera);
    return;
  }
  const undo = [];
  current.root.traverse((object) => {
    if (!(object.isMesh || object.isLine || object.isPoints)) return;
    if (mode === 'background') {
      if (!object.visible) return;
      object.visible = false;
      undo.push(() => (object.visible = true));
    } else {
      const material = object.material;
      const swap = mode === 'mask' ? maskMaterial : mode === 'seen' ? seenMaterial : plainMaterial;
      undo.push(() => (object.material = material));
      object.material = Array.isArray(material) ? material.map(swap) : swap(material);
    }
  });
  const background = scene.background;
  const fog = scene.fog;
  // Silhouettes stay white: no fog on them.
  if (mode === 'mask' || mode === 'seen') {
    scene.background = new THREE.Color(0x000000);
    scene.fog = null;
  }
  renderer.render(scene, camera);
  scene.background = background;
  scene.fog = fog;
  for (const step of undo) step();
}

function frame(now) {
  const dt = Math.min((now - lastFrame) / 1000, 0.25);
  lastFrame = now;
  if (!current) return;
  if (playing && current.duration > 0) time = (time + dt) % current.duration;
  if (current.duration > 0) current.mixer.setTime(time);
  ui.time.value = String(time);
  ui.clock.textContent = `${time.toFixed(2)} s`;
  resize();
  if (controls.enabled) controls.update();
  renderPass(current.scene, activeCamera);
}

function afterFrames() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

async function show(newMode) {
  if (!['picture', 'background', 'mask', 'seen', 'plain'].includes(newMode)) throw new Error(`unknown mode ${newMode}`);
  mode = newMode;
  await afterFrames();
}

async function setTime(t) {
  playing = false;
  ui.play.textContent = 'Play';
  time = current?.duration ? ((t % current.duration) + current.duration) % current.duration : 0;
  await afterFrames();
}

function view() {
  return { projectionInverse: activeCamera.projectionMatrixInverse.toArray(), world: activeCamera.matrixWorld.toArray() };
}

function point(name) {
  // The loader keeps node names without the characters animation paths use.
  const node = current?.root.getObjectByName(THREE.PropertyBinding.sanitizeNodeName(name));
  if (!node) return null;
  const box = new THREE.Box3().setFromObject(node);
  if (box.isEmpty()) return null;
  const p = box.getCenter(new THREE.Vector3()).project(activeCamera);
  if (Math.abs(p.x) > 1 || Math.abs(p.y) > 1 || Math.abs(p.z) > 1) return null;
  return [((p.x + 1) / 2) * canvas.clientWidth, ((1 - p.y) / 2) * canvas.clientHeight];
}

async function load(url, name, manager) {
  const serial = ++loadCount;
  state.ready = false;
  state.error = null;
  ui.message.hidden = true;
  ui.info.textContent = `Loading ${name}…`;
  try {
    const gltf = await new GLTFLoader(manager).loadAsync(url);
    if (serial !== loadCount) return; // a newer file was asked for meanwhile
    install(gltf, name);
    await afterFrames();
    state.ready = true;
  } catch (e) {
    if (serial !== loadCount) return;
    fail(`Could not show ${name}: ${e?.message ?? e}`);
    ui.info.textContent = name;
  }
}

// Dropped or picked files: the .glb or .gltf among them, with the buffers and
// images it names found among the others by file name.
function openFiles(files) {
  const main = files.find((f) => /\.(glb|gltf)$/i.test(f.name));
  if (!main) {
    fail('None of these files is a .glb or .gltf file.');
    return;
  }
  const byName = new Map(files.map((f) => [f.name, URL.createObjectURL(f)]));
  const manager = new THREE.LoadingManager();
  manager.setURLModifier((url) => {
    if (!url.startsWith('blob:') || url === byName.get(main.name)) return url;
    const name = decodeURIComponent(url.slice(url.lastIndexOf('/') + 1));
    return byName.get(name) ?? url;
  });
  const query = new URLSearchParams(location.search);
  query.delete('file');
  history.replaceState(null, '', `${location.pathname}${query.size ? `?${query}` : ''}`);
  load(byName.get(main.name), main.name, manager);
}

ui.pick.addEventListener('change', () => openFiles([...ui.pick.files]));
stage.addEventListener('dragover', (e) => {
  e.preventDefault();
  stage.classList.add('drop');
});
stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
stage.addEventListener('drop', (e) => {
  e.preventDefault();
  stage.classList.remove('drop');
  openFiles([...e.dataTransfer.files]);
});
ui.camera.addEventListener('change', () => {
  if (!current) return;
  if (ui.camera.value === FREE_VIEW) frameFreeCamera(activeCamera === freeCamera ? null : activeCamera);
  else useFileCamera(Number(ui.camera.value));
});
ui.play.addEventListener('click', () => {
  playing = !playing;
  ui.play.textContent = playing ? 'Pause' : 'Play';
});
ui.time.addEventListener('input', () => {
  playing = false;
  ui.play.textContent = 'Play';
  time = Number(ui.time.value);
});

if (renderer) {
  renderer.setAnimationLoop(frame);
  const file = params.get('file');
  if (file) load(new URL(file, location.href).href, file.slice(file.lastIndexOf('/') + 1));
}
