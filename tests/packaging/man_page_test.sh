#!/usr/bin/env bash
# The manual page renders without a warning from groff or man, and shows
# every option `lwimport --help` lists and the sections a reader looks for.
# Usage: man_page_test.sh MAN_PAGE LWIMPORT
set -euo pipefail
page=$1
lwimport=$2
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww warns: $warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l warns: $warnings"
fi

# The text as a reader sees it, with hyphenation and adjustment off so that
# an option is never broken over two lines.
text=$(printf '.nh\n.ad l\n' | cat - "$page" | groff -man -Tutf8 -P-cbou 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
options=$("$lwimport" --help | grep -oE '^ +(-[A-Za-z], )?--[A-Za-z0-9-]+' | grep -oE -- '--?[A-Za-z0-9-]+' | sort -u)
[ -n "$options" ] || fail "lwimport --help lists no options"
options_text=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text")
for option in $options; do
  grep -qE -- "^ +(-[A-Za-z], )?$option([^A-Za-z0-9-]|$)" <<<"$options_text" ||
    fail "OPTIONS does not list $option"
done
for code in 0 1 2 3 130 143; do
  sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text" | grep -qE "^ +$code " || fail "EXIT STATUS has no code $code"
done

[ "$failures" -eq 0 ] || exit 1
echo "man page: $(wc -w <<<"$options") options and every section shown, no warnings"
