#!/usr/bin/env bash
# The bash completion of lwimport, driven as bash drives it: it offers every
# option `lwimport --help` lists and no other, and for FILE and the options
# that name files, the files of their kind and folders.
# Usage: completion_test.sh COMPLETION LWIMPORT
set -euo pipefail
completion=$(realpath "$1")
lwimport=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || {
  echo "no $bash_completion (package bash-completion)"
  exit 1
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir sub
touch house.lwo farm.LWS old.lw notes.txt out.glb scene.gltf db.json imp_lw.so

# complete WORD...: the completions of the last word of "lwimport WORD...",
# sorted, one a line.
complete_words() {
  bash --norc --noprofile -c '
    source "$1" && source "$2" || exit 1
    shift 2
    COMP_WORDS=(lwimport "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _lwimport lwimport "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$bash_completion" "$completion" "$@" \
    2> >(grep -v "compopt: not currently executing completion function" >&2)
}

failures=0
expect() { # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [${2//$'\n'/ }], got [${3//$'\n'/ }]"
    failures=$((failures + 1))
  fi
}

help_options=$("$lwimport" --help | grep -oE '^ +(-[A-Za-z], )?--[A-Za-z0-9-]+' |
  grep -oE -- '--?[A-Za-z0-9-]+' | sort -u)
expect "the options" "$help_options" "$(complete_words - | sort -u)"
expect "--du" "--dump" "$(complete_words --du)"

# what | expected, comma-separated | the words before the one completed
lightwave=farm.LWS,house.lwo,old.lw,sub
cases=(
  "FILE|$lightwave|"
  "FILE after options|$lightwave|--no-split --dump db.json"
  "--probe|$lightwave|--probe"
  "-o|out.glb,scene.gltf,sub|-o"
  "--output|out.glb,scene.gltf,sub|house.lwo --output"
  "--dump|db.json,sub|--dump"
  "--plugin|imp_lw.so,sub|--plugin"
  "--content-dir|sub|--content-dir"
  "--working-dir|sub|--working-dir"
  "--smoothing-angle||--smoothing-angle"
)
for case in "${cases[@]}"; do
  IFS='|' read -r what expected words <<<"$case"
  # shellcheck disable=SC2086
  expect "$what" "$(tr ',' '\n' <<<"$expected" | sed '/^$/d')" "$(complete_words $words '' | sed '/^$/d')"
done
expect "--set" "compute_normals=" "$(complete_words --set comp)"
expect "--search-path after ':'" "/tmp:sub" "$(complete_words --search-path /tmp:s)"

[ "$failures" -eq 0 ] || exit 1
echo "completion: $(wc -l <<<"$help_options") options, $((${#cases[@]} + 4)) cases"
