#!/usr/bin/env bash
# Blender checks of the glTF exports (after export.sh, which writes them):
#   1. Blender (Debian's package, headless) imports every export of the
#      examples and the corpus; the objects, meshes, cameras and lights of
#      each file's scene, its animations as actions and every textured
#      material's image must arrive (tests/export/blender_check.py);
#   2. the tank scene, ballcone, the example scene and the QuickDraw vehicle
#      (an LWSC 3 scene of LWO2 parts in ParentItem chains with pivots) are
#      rendered small with Cycles on the CPU, through their cameras, into
#      build/export/screenshots/blender/ beside the viewer's pictures.
# Environment: LW_LINUX_BUILD (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
build=${LW_LINUX_BUILD:-build}
out=$build/export

scripts/deps.sh blender python3-numpy

mapfile -t files < <(find "$out/examples" "$out/corpus" -name '*.glb' 2>/dev/null | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "!! render: no exports in $out (scripts/test.d/export.sh writes them)"
  exit 1
fi
renders=()
for f in "$out/corpus/scenes/tanks/scene_volume_spot_combo.glb" "$out/corpus/scenes/ballcone/ballcone.glb" \
  "$out/examples/content/Scenes/Example.glb" "$out/corpus/lw6/assimp/models-nonbsd/LWS/QuickDraw v.2.2.glb"; do
  if [ ! -s "$f" ]; then
    echo "!! render: $f is missing"
    exit 1
  fi
  renders+=("$f")
done
imports=()
for f in "${files[@]}"; do
  case " ${renders[*]} " in *" $f "*) ;; *) imports+=("$f") ;; esac
done

echo "-- render: Blender imports ${#files[@]} exports and renders ${#renders[@]}"
rc=0
blender -b --factory-startup --python tests/export/blender_check.py -- "$out/screenshots/blender" \
  "${imports[@]}" --render "${renders[@]}" >"$out/blender.log" 2>&1 || rc=$?
grep -E '^(ok|FAIL|  problem|blender:)' "$out/blender.log" || true
if [ "$rc" -ne 0 ] || ! grep -q '^blender: .* 0 failed' "$out/blender.log"; then
  echo "render: failed (exit $rc); the whole log is $out/blender.log"
  tail -20 "$out/blender.log"
  exit 1
fi
echo "render: pictures in $out/screenshots/blender/ ($((SECONDS - started)) s)"
