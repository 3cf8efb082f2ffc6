#!/usr/bin/env bash
# Builds the importer and imports the bundled examples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build-example -DLW_BUILD_TESTS=OFF
mkdir -p out
for f in examples/*.lwo examples/*/Scenes/*.lws; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  echo "== lwimport $f"
  build-example/lwimport --dump "out/$name.json" --call-log "out/$name.calls" "$f"
done
echo "dumps and call logs are in out/"
