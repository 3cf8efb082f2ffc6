#!/usr/bin/env bash
# glTF export checks:
#   1. the checks' own unit tests, and small hand-made glTF files
#      (viewer/test/make-fixtures.mjs) that the validator and the viewer test
#      must pass or refuse;
#   2. every example and every corpus object and scene exported with
#      `lwimport FILE -o OUT.glb` and validated by the Khronos validator:
#      no errors, no warnings but those tests/export/allowed-warnings.txt
#      lists (each explained in docs/export.md);
#   3. the viewer page (viewer/) in headless Chromium, one screenshot of each
#      example and corpus object and scene, checked to show the model; every
#      scene sets a backdrop and an ambient light, so their exports must
#      carry both in the scene extras (viewer/README.md); the light-levels
#      fixture's white and grey faces must read 255 and 128, and half that
#      under its fog.
# Step 2 runs when lwimport's --help offers -o, and must run when
# LW_EXPORT_REQUIRED is 1.
# Environment: LW_LINUX_BUILD (default build), LW_EXPORT_REQUIRED (default 1);
# the corpus is ../shared/corpus beside the tree (scripts/corpus.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
build=${LW_LINUX_BUILD:-build}
out=$build/export
export_required=${LW_EXPORT_REQUIRED:-1}

step() { echo "-- export: $* ($((SECONDS - started)) s)"; }

scripts/deps.sh chromium nodejs
command -v npm >/dev/null || scripts/deps.sh npm

step "viewer page and the validator"
rm -rf "$out"
mkdir -p "$out/validator" "$out/work"
(cd viewer && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
node viewer/build.mjs "$build/viewer"
cp tests/export/validator/package.json tests/export/validator/package-lock.json tests/export/validator/.npmrc \
  "$out/validator/"
(cd "$out/validator" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
validate=(node viewer/test/validate.mjs --validator "$out/validator")

step "unit tests of the checks"
node --test viewer/test/checks.test.mjs >"$out/unit.log" 2>&1 || {
  cat "$out/unit.log"
  exit 1
}
grep -E '^# (tests|pass|fail) ' "$out/unit.log"

step "hand-made files: the checks pass good files and refuse faulty ones"
fixtures=$out/fixtures
node viewer/test/make-fixtures.mjs "$fixtures"
: >"$out/no-warnings-allowed.txt"
"${validate[@]}" --allowed "$out/no-warnings-allowed.txt" \
  "$fixtures/cube.glb" "$fixtures/cube-gradient.gltf" "$fixtures/object.glb" \
  --expect-fail-with ACCESSOR_INDEX_OOB "$fixtures/broken.glb" \
  --expect-fail-with MATERIAL_ALPHA_CUTOFF_INVALID_MODE "$fixtures/warning.glb"

# The exports, when lwimport can write them.
lwimport=$build/lwimport
[ -x "$build/app/lwimport" ] && lwimport=$build/app/lwimport
if [ ! -x "$lwimport" ]; then
  step "building lwimport"
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -j "$(nproc)" --target lwimport imp_lw >/dev/null
fi
can_export=0
"$lwimport" --help 2>&1 | grep -Eq -- '(^|[[:space:],])-o([[:space:],=]|$)' && can_export=1
if [ "$can_export" -eq 0 ]; then
  if [ "$export_required" -eq 1 ]; then
    echo "!! export: $lwimport --help offers no -o, and LW_EXPORT_REQUIRED is 1"
    exit 1
  fi
  echo "!! export: $lwimport has no -o yet: the examples and the corpus are NOT exported;"
  echo "!! export: only the hand-made files are checked"
fi

source scripts/corpus.sh

exports=()     # every written export, for the validator
objects=()     # the exports of objects to see in the viewer
scenes=()      # and of scenes, whose extras give backdrop and ambient light
late_scenes=() # scenes whose picture is taken 8 s in
failures=0
# export SOURCE DEST KIND: KIND "must" exports or fails; "may" (later
# formats) is either refused by the importer or exported like any other.
export_one() {
  local source=$1 dest=$2 kind=$3 log
  log=$out/work/$(echo "$dest" | tr '/' '_').log
  mkdir -p "$(dirname "$dest")"
  local rc=0
  timeout 300 "$lwimport" --working-dir "$out/work" "$source" -o "$dest" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ] && [ "$kind" = may ]; then
    echo "ok $source: refused (exit $rc), a later format"
    return 1
  fi
  if [ "$rc" -ne 0 ] || [ ! -s "$dest" ]; then
    echo "FAIL $source: lwimport exit $rc, $([ -s "$dest" ] && echo "wrote $dest" || echo "no $dest")"
    tail -5 "$log" | sed 's/^/  /'
    failures=$((failures + 1))
    return 1
  fi
  exports+=("$dest")
}

# The corpus file's path below the corpus, without its extension.
rel_stem() {
  local rel=${1#"$corpus"/}
  echo "${rel%.*}"
}

if [ "$can_export" -eq 1 ]; then
  if [ -z "$corpus" ] || [ ! -d "$corpus/objects" ]; then
    echo "!! export: the corpus is missing (../shared/corpus beside the tree)"
    exit 1
  fi
  step "exporting the examples and the corpus"
  shopt -s nullglob
  while IFS= read -r f; do
    dest=$out/examples/${f%.*}.glb
    if export_one "examples/$f" "$dest" must; then
      case "${f,,}" in *.lws) scenes+=("$dest") ;; *) objects+=("$dest") ;; esac
    fi
  done < <(cd examples && find . -type f \( -iname '*.lwo' -o -iname '*.lws' \) | sed 's#^\./##' | sort)
  for f in "$corpus"/objects/*.lwo "$corpus"/scenes/*/*.lwo; do
    dest=$out/corpus/$(rel_stem "$f").glb
    export_one "$f" "$dest" must && objects+=("$dest")
  done
  for f in "$corpus"/scenes/*/*.lws; do
    dest=$out/corpus/$(rel_stem "$f").glb
    export_one "$f" "$dest" must && scenes+=("$dest")
  done
  # The LightWave 6+ objects, in their own layout beside their images.
  while IFS= read -r f; do
    dest=$out/corpus/$(rel_stem "$f").glb
    export_one "$f" "$dest" must && objects+=("$dest")
  done < <(find "$corpus/lw6" -type f -iname '*.lwo' | sort)
  # The LightWave 6+ scenes (LWSC 2 to 5), whose objects lie beside them.
  # move_y_pre_ofrep_post_osc starts at frame -240 with its cube far below
  # the camera's view; its picture is taken at its frame 0 (8 s in).
  while IFS= read -r f; do
    dest=$out/corpus/$(rel_stem "$f").glb
    if export_one "$f" "$dest" must; then
      case "$f" in */move_y_pre_ofrep_post_osc.lws) late_scenes+=("$dest") ;; *) scenes+=("$dest") ;; esac
    fi
  done < <(find "$corpus/lw6" -type f -iname '*.lws' | sort)
  # A white and a grey face under a head-on distant light of 100 %: the
  # picture must read them 255 and 128 (the light's intensity scale).
  # The same under linear black fog from 0 to twice their distance: half.
  levels=$out/fixtures-scenes/light_levels.glb
  export_one tests/fixtures/scenes/light_levels/light_levels.lws "$levels" must || levels=
  fog_levels=$out/fixtures-scenes/fog_levels.glb
  export_one tests/fixtures/scenes/light_levels/fog_levels.lws "$fog_levels" must || fog_levels=
  # A floor, a wall and boxes under 30 point lights (some with falloff):
  # the picture must not be burnt out to white.
  many_lamps=$out/fixtures-scenes/many_lamps.glb
  export_one tests/fixtures/scenes/many_lamps/many_lamps.lws "$many_lamps" must || many_lamps=
  for f in "$corpus"/newer/*; do
    case "$f" in *.lwo | *.lws) export_one "$f" "$out/corpus/$(rel_stem "$f").glb" may || true ;; esac
  done
  # The list of everything the corpus holds that was not tried above.
  while IFS= read -r f; do
    case "$f" in
    objects/*.lwo | scenes/*/*.lwo | scenes/*/*.lws | newer/*.lwo | newer/*.lws | lw6/*.lwo | lw6/*.LWO | lw6/*.lws) ;;
    objects/expected.tsv | README.md) ;;
    *) echo "note: not exported, not an object or scene: $corpus/$f" ;;
    esac
  done < <(cd "$corpus" && find . -type f | sed 's#^\./##' | sort)
  echo "export: ${#exports[@]} files exported, $failures failed"

  step "validating the exports"
  "${validate[@]}" --allowed tests/export/allowed-warnings.txt --docs docs --reports "$out/reports" \
    "${exports[@]}" || failures=$((failures + 1))
fi

step "screenshots in the viewer"
node viewer/test/screenshots.mjs --site "$build/viewer" --out "$out/screenshots/fixtures" \
  --must-move "$fixtures/cube.glb" --must-pass "$fixtures/cube-gradient.gltf" "$fixtures/object.glb" \
  --must-pick "$fixtures/cube-gradient.gltf" "$fixtures/cube.glb" \
  --must-fail-with "not in view" "$fixtures/away.glb" \
  --must-fail-with "does not show against the background" "$fixtures/camouflage.glb" \
  --must-fail-with "nearly one colour" "$fixtures/wall.glb" \
  --must-fail-with "does not show its images" "$fixtures/washed-out.glb" \
  --must-fail-with "scene extras" "$fixtures/bad-extras.glb" \
  --must-fail-with "from elsewhere" "$fixtures/remote-image.gltf" \
  --out "$out/screenshots" --must-pass "${objects[@]}" --must-scene "${scenes[@]}" || failures=$((failures + 1))
if [ -n "${levels:-}" ]; then
  node viewer/test/screenshots.mjs --site "$build/viewer" --out "$out/screenshots" \
    --must-shade white.lwo=255,grey.lwo=128 "$levels" || failures=$((failures + 1))
fi
if [ -n "${fog_levels:-}" ]; then
  node viewer/test/screenshots.mjs --site "$build/viewer" --out "$out/screenshots" \
    --must-shade white.lwo=128,grey.lwo=64 "$fog_levels" || failures=$((failures + 1))
fi
if [ -n "${many_lamps:-}" ]; then
  node viewer/test/screenshots.mjs --site "$build/viewer" --out "$out/screenshots" \
    --must-not-burn "$many_lamps" || failures=$((failures + 1))
fi
if [ "${#late_scenes[@]}" -gt 0 ]; then
  node viewer/test/screenshots.mjs --site "$build/viewer" --time 8 --out "$out/screenshots" \
    --must-scene "${late_scenes[@]}" || failures=$((failures + 1))
fi
echo "export: pictures in $out/screenshots/"

echo "export: the stage took $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
  echo "export: $failures check(s) failed"
  exit 1
fi
echo "export: all passed"
