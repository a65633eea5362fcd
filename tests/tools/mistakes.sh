#!/bin/sh
# Modelling mistakes, as a new user makes them: each fixture ends in a user's error (status 1,
# the first line of the message pinned) or in verdicts with a warning (status 0, the warning's
# first line pinned, and the run's final WARNING line), never in an internal error (status 4).
# Usage: mistakes.sh PATH-TO-ORVEL MISTAKES-FOLDER
set -u
orvel=$1
dir=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

final="WARNING: [0-9]+ wellformedness check\(s\) failed; the verdicts above may be wrong \(see the report above\)"

# FIXTURE|STATUS|FIRST LINE OF THE MESSAGE ON STANDARD ERROR (for status 0: a line the report holds)
while IFS='|' read -r fixture want_status want_line; do
  [ -z "$fixture" ] && continue
  path=$dir/$fixture
  [ "$fixture" = . ] && path=$dir
  (ulimit -v 4000000; timeout 60 "$orvel" prove "$path" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  want_line=$(printf '%s' "$want_line" | sed "s|DIR|$dir|g")
  ok=yes
  [ "$status" = "$want_status" ] || ok=no
  if [ "$want_status" = 0 ]; then
    grep -qxF -- "$want_line" "$tmp/err" || ok=no
    tail -n 1 "$tmp/err" | grep -qxE "$final" || ok=no
  else
    [ "$(head -n 1 "$tmp/err")" = "$want_line" ] || ok=no
  fi
  if [ "$ok" != yes ]; then
    printf 'FAIL: orvel prove %s: status %s, want %s with the line\n%s\n--- standard error:\n%s\n' \
      "$fixture" "$status" "$want_status" "$want_line" "$(cat "$tmp/err")"
    fail=1
  fi
done <<'TABLE'
two_arities.lorx|0|Fact `St' used with arities 1 and 2
TABLE

exit $fail
