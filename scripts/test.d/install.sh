#!/usr/bin/env bash
# The tool as its users get it:
#   1. `cmake --install` of the Linux build into a temporary prefix: the
#      installed lwimport, run from another folder, converts the example
#      scene and corpus scenes (the same dump as the build folder's
#      lwimport), through a symbolic link on the PATH and after the whole
#      tree has been moved; --plugin still overrides; --version names this
#      commit;
#   2. the Debian package (`cpack -G DEB`): its files (`dpkg-deb -c`) and
#      control fields (`dpkg-deb -I`), a Depends field that names the package
#      of every library its files link and it does not ship, apt-get's
#      simulation of installing it; installed with `dpkg --root` into a
#      throw-away root it converts the scenes there, and removing it leaves
#      no file behind;
#   3. the Windows archive (`cpack -G ZIP` in the mingw cross build): every
#      DLL its programs import is in it or is Windows' own, and unpacked into
#      a fresh wine prefix its lwimport.exe converts the example scene there
#      to the Linux dump.
# scripts/test.sh runs this stage last: it packages the build folders the
# stages before made (the normal build, and the cross build of windows.sh),
# and builds only what is missing.
# Environment: LW_LINUX_BUILD (default build), LW_WINDOWS_BUILD (default
# build-mingw).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux_build=$root/${LW_LINUX_BUILD:-build}
win_build=$root/${LW_WINDOWS_BUILD:-build-mingw}
out=$linux_build/install-test
started=$SECONDS
failures=0

step() { echo "-- install: $* ($((SECONDS - started)) s)"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# dpkg-shlibdeps (dpkg-dev) and file make the Depends field.
scripts/deps.sh dpkg-dev file nodejs
command -v npm >/dev/null || scripts/deps.sh npm
source scripts/corpus.sh

rm -rf "$out"
mkdir -p "$out/work"
example=$root/examples/content/Scenes/Example.lws
scenes=("$example")
if [ -n "$corpus" ]; then
  scenes+=("$corpus/scenes/ballcone/ballcone.lws" "$corpus/scenes/tanks/scene_volume_spot_combo.lws")
fi
head=$(git rev-parse --short=12 HEAD)

# The build folder's lwimport: the dumps every installed copy must match.
step "Linux build"
[ -e "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -G Ninja >/dev/null
# Configured again: node and npm may have come since the build stage.
cmake -S . -B "$linux_build" >/dev/null
timeout 1800 cmake --build "$linux_build" >/dev/null
for scene in "${scenes[@]}"; do
  name=$(basename "$scene" .lws)
  (cd "$out/work" && "$linux_build/lwimport" --dump "$out/$name.build.json" "$scene" >/dev/null 2>&1)
done

# convert WHERE LWIMPORT...: runs LWIMPORT (a command and its first words)
# in the folder $out/work on every scene, exporting each to glTF and
# comparing its dump with the build folder's.
convert() {
  local where=$1
  shift
  local scene name rc
  for scene in "${scenes[@]}"; do
    name=$(basename "$scene" .lws)
    rc=0
    (cd "$out/work" && "$@" --dump "$out/$name.$where.json" "$scene" -o "$out/$name.$where.glb" \
      >"$out/$name.$where.log" 2>&1) || rc=$?
    if [ "$rc" -ne 0 ] || [ ! -s "$out/$name.$where.glb" ]; then
      fail "$where: $scene: exit $rc"
      tail -3 "$out/$name.$where.log"
    elif ! cmp -s "$out/$name.build.json" "$out/$name.$where.json"; then
      fail "$where: $scene: the dump differs from the build folder's"
    fi
  done
}

# 1. The installed tree.
step "cmake --install into a temporary prefix"
prefix=$out/prefix
cmake --install "$linux_build" --prefix "$prefix" >/dev/null
for file in bin/lwimport lib/lwimport/imp_lw.so lib/lwimport/lwimport_export.so share/lwimport/viewer/index.html \
  share/lwimport/viewer/three/three.module.js share/man/man1/lwimport.1 \
  share/bash-completion/completions/lwimport share/doc/lwimport/docs/lwimport.md; do
  [ -s "$prefix/$file" ] || fail "the install has no $file"
done
convert installed "$prefix/bin/lwimport"
mkdir -p "$out/path"
ln -s "$prefix/bin/lwimport" "$out/path/lwimport"
convert "symlink" env PATH="$out/path:$PATH" lwimport
mv "$prefix" "$out/moved"
convert moved "$out/moved/bin/lwimport"
mv "$out/moved" "$prefix"
rc=0
"$prefix/bin/lwimport" --plugin "$out/nowhere/imp_lw.so" "$example" >"$out/override.log" 2>&1 || rc=$?
if [ "$rc" -ne 2 ] || ! grep -q "nowhere/imp_lw.so" "$out/override.log"; then
  fail "--plugin does not override the installed plug-in (exit $rc)"
fi
"$prefix/bin/lwimport" --version | head -1 | grep -q "(commit $head" ||
  fail "--version does not name the commit $head: $("$prefix/bin/lwimport" --version | head -1)"
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/lwimport.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the installed manual page warns: $warnings"

# 2. The Debian package.
step "cpack -G DEB"
(cd "$linux_build" && cpack -G DEB -B "$out/deb" >"$out/deb.log" 2>&1) || {
  cat "$out/deb.log"
  exit 1
}
deb=$(echo "$out"/deb/lwimport_*.deb)
[ -f "$deb" ] || {
  echo "FAIL cpack made no lwimport .deb"
  exit 1
}
dpkg-deb -I "$deb" >"$out/deb-info.txt"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' >"$out/deb-files.txt"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lwimport ] || fail "the package is named $(field Package)"
for file in /usr/bin/lwimport /usr/lib/lwimport/imp_lw.so /usr/lib/lwimport/libkelvra_host.so \
  /usr/share/man/man1/lwimport.1 /usr/share/bash-completion/completions/lwimport \
  /usr/share/lwimport/viewer/index.html /usr/share/doc/lwimport/README.md; do
  grep -qx "$file" "$out/deb-files.txt" || fail "the package has no $file"
done
stray=$(grep -v '/$' "$out/deb-files.txt" |
  grep -vE '^/usr/(bin/lwimport|lib/lwimport/|share/lwimport/|share/doc/lwimport/|share/man/man1/lwimport\.1$|share/bash-completion/completions/lwimport$)' ||
  true)
[ -z "$stray" ] || fail "the package holds files outside its folders: $stray"

# Every library the package's files link that it does not ship belongs to
# a package its Depends field names.
dpkg-deb -x "$deb" "$out/deb-files"
depends=$(field Depends)
depends_names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*//; s/ //g')
shipped=$(find "$out/deb-files" -name '*.so*' -printf '%f\n')
while IFS= read -r lib; do
  grep -qx "$lib" <<<"$shipped" && continue
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found {print $NF; found = 1}')
  [ -n "$path" ] || {
    fail "$lib, linked by the package, is not on this system"
    continue
  }
  owner=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$owner" ] || {
    fail "no package owns $path ($lib)"
    continue
  }
  grep -qxF "$owner" <<<"$depends_names" || fail "Depends does not name $owner (for $lib): $depends"
done < <(find "$out/deb-files/usr/bin" "$out/deb-files/usr/lib" -type f -exec readelf -d {} + |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
apt-get install --simulate --quiet --quiet "$deb" >"$out/apt.log" 2>&1 ||
  fail "apt-get would not install $deb: $(tail -3 "$out/apt.log")"

step "dpkg --root: install, convert, remove"
dpkg_root=$out/root
mkdir -p "$dpkg_root"/var/lib/dpkg/{info,updates,triggers}
touch "$dpkg_root/var/lib/dpkg/status"
# The root holds no other package, so its dependencies are the system's;
# the package's scripts run outside it (there is no shell inside).
dpkg=(dpkg --root="$dpkg_root" --force-depends --force-script-chrootless --log=/dev/null)
"${dpkg[@]}" -i "$deb" >"$out/dpkg.log" 2>&1 || fail "dpkg --root -i: $(tail -3 "$out/dpkg.log")"
convert "dpkg-root" "$dpkg_root/usr/bin/lwimport"
"${dpkg[@]}" --purge lwimport >>"$out/dpkg.log" 2>&1 || fail "dpkg --root --purge: $(tail -3 "$out/dpkg.log")"
left=$(find "$dpkg_root/usr" ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "removing the package left $left"

# 3. The Windows archive.
if ! command -v i686-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL the Windows archive: no mingw-w64 or wine (scripts/test.d/windows.sh installs them)"
    exit 1
  fi
  echo "!! install: no mingw-w64 or wine: the Windows archive is NOT checked (run windows.sh first)"
else
  step "cross build and cpack -G ZIP"
  [ -e "$win_build/CMakeCache.txt" ] || cmake -S . -B "$win_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" >/dev/null
  cmake -S . -B "$win_build" >/dev/null
  timeout 1800 cmake --build "$win_build" >"$win_build/build.log" 2>&1 || {
    tail -n 40 "$win_build/build.log"
    exit 1
  }
  (cd "$win_build" && cpack -G ZIP -B "$out/zip" >"$out/zip.log" 2>&1) || {
    cat "$out/zip.log"
    exit 1
  }
  zip=$(echo "$out"/zip/lwimport-*-win32.zip)
  [ -f "$zip" ] || {
    echo "FAIL cpack made no lwimport Windows archive"
    exit 1
  }

  export WINEPREFIX=$out/wine WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  cleanup() { wineserver -k >/dev/null 2>&1 || true; }
  trap cleanup EXIT
  step "a fresh wine prefix"
  timeout 300 wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w
  drive_c=$WINEPREFIX/drive_c
  (cd "$drive_c" && cmake -E tar xf "$zip")
  folder=$(basename "$zip" .zip)
  for file in lwimport.exe imp_lw.dll libkelvra_host.dll README.txt viewer/index.html \
    viewer/three/three.module.js docs/lwimport.md; do
    [ -s "$drive_c/$folder/$file" ] || fail "the archive has no $folder/$file"
  done
  # Each DLL a program or DLL of the archive imports is in the archive or
  # is one of Windows' own (in the fresh prefix's system32).
  for module in "$drive_c/$folder"/*.exe "$drive_c/$folder"/*.dll; do
    while IFS= read -r dll; do
      found=$(find "$drive_c/$folder" "$drive_c/windows/system32" -maxdepth 1 -iname "$dll" | head -1)
      [ -n "$found" ] || fail "$(basename "$module") imports $dll, which is neither in the archive nor Windows'"
    done < <(i686-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')
  done

  step "the example scene under wine"
  mkdir -p "$drive_c/work"
  cp -r "$root/examples/content" "$drive_c/content"
  (cd "$root/examples" && "$linux_build/lwimport" --dump "$out/Example.relative.json" \
    content/Scenes/Example.lws >/dev/null 2>&1)
  rc=0
  (cd "$drive_c" && timeout 120 wine "C:\\$folder\\lwimport.exe" --dump 'C:\work\Example.json' \
    'content\Scenes\Example.lws' >"$out/wine.log" 2>&1) || rc=$?
  normalise() { tr -d '\r' <"$1" | sed 's#\\\\#/#g'; }
  if [ "$rc" -ne 0 ]; then
    fail "lwimport.exe from the archive: exit $rc"
    tail -5 "$out/wine.log"
  elif ! diff -q <(normalise "$out/Example.relative.json") <(normalise "$drive_c/work/Example.json") \
    >/dev/null; then
    fail "lwimport.exe from the archive: the dump differs from the Linux one"
  fi
  wine "C:\\$folder\\lwimport.exe" --version 2>/dev/null | tr -d '\r' | head -1 | grep -q "(commit $head" ||
    fail "lwimport.exe --version does not name the commit $head"
fi

step "done"
if [ "$failures" -ne 0 ]; then
  echo "install: $failures failure(s)"
  exit 1
fi
echo "install: all passed ($(du -k "$deb" | cut -f1) KiB .deb$([ -n "${zip:-}" ] && echo ", $(du -k "$zip" | cut -f1) KiB .zip"))"
