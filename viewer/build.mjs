// Lays out the viewer page in a build folder: the page's own files, and
// three.js's module files (from node_modules, after `npm ci`) in three/, so
// the page loads nothing from the network.  Only the add-on modules the page
// imports are copied, with the modules they import in turn.  NODE_MODULES is
// the folder three.js was installed into (default viewer/node_modules).
// Usage: node viewer/build.mjs OUT_DIR [NODE_MODULES]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const PAGE_FILES = ['index.html', 'viewer.js', 'viewer.css', 'extras.js'];
const ADDONS = ['loaders/GLTFLoader.js', 'controls/OrbitControls.js'];

const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUT_DIR [NODE_MODULES]');
  process.exit(2);
}
const three = path.join(process.argv[3] || path.join(here, 'node_modules'), 'three');
if (!fs.existsSync(path.join(three, 'package.json'))) {
  console.error(`viewer: ${three} is missing; run "npm ci" in ${path.dirname(path.dirname(three))} first`);
  process.exit(1);
}

function copy(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

// Module specifiers of static imports and re-exports, outside comments
// (three.js's documentation comments show import lines too).
function imports(text) {
  const source = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const found = [];
  for (const m of source.matchAll(/\b(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g)) found.push(m[1]);
  for (const m of source.matchAll(/\bimport\s*['"]([^'"]+)['"]/g)) found.push(m[1]);
  return found;
}

// Copies a module and the relative modules it imports; 'three' itself is
// mapped by the page's import map.
function copyModules(fromRoot, toRoot, entries) {
  const seen = new Set();
  const queue = [...entries];
  while (queue.length) {
    const rel = queue.pop();
    if (seen.has(rel)) continue;
    seen.add(rel);
    const from = path.join(fromRoot, rel);
    copy(from, path.join(toRoot, rel));
    for (const specifier of imports(fs.readFileSync(from, 'utf8'))) {
      if (specifier === 'three') continue;
      if (!specifier.startsWith('.')) throw new Error(`${rel} imports ${specifier}, which the page cannot map`);
      queue.push(path.normalize(path.join(path.dirname(rel), specifier)));
    }
  }
  return seen.size;
}

fs.rmSync(out, { recursive: true, force: true });
for (const file of PAGE_FILES) copy(path.join(here, file), path.join(out, file));
const core = copyModules(path.join(three, 'build'), path.join(out, 'three'), ['three.module.js']);
const addons = copyModules(path.join(three, 'examples', 'jsm'), path.join(out, 'three', 'addons'), ADDONS);
copy(path.join(three, 'LICENSE'), path.join(out, 'three', 'LICENSE'));
const version = JSON.parse(fs.readFileSync(path.join(three, 'package.json'), 'utf8')).version;
console.log(`viewer: page in ${out} (three.js ${version}, ${core} core and ${addons} add-on modules)`);
