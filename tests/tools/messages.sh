#!/bin/sh
# The front end's own messages, on standard error: each run ends in its status with a line that
# says what happened (an option's mistake, why --quit-on-warning stopped, a verdict's note where the
# verdict lines are read), and never with a line that counts it as something else.
# Usage: messages.sh PATH-TO-ORVEL MISTAKES-FOLDER
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
dir=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ARGUMENTS (DIR the fixtures' folder)|STATUS|A LINE OF STANDARD ERROR (trailing blanks aside)|TEXT
# THAT STANDARD ERROR MUST NOT HOLD
while IFS='|' read -r args want_status want_line absent; do
  [ -z "$args" ] && continue
  args=$(printf '%s' "$args" | sed "s|DIR|$dir|g")
  want_line=$(printf '%s' "$want_line" | sed "s|DIR|$dir|g")
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 60 "$orvel" prove $args --max-memory=2G) >"$tmp/out" 2>"$tmp/err"
  status=$?
  ok=yes
  [ "$status" = "$want_status" ] || ok=no
  sed 's/ *$//' "$tmp/err" | grep -qxF -- "$want_line" || ok=no
  if [ -n "$absent" ] && grep -qF -- "$absent" "$tmp/err"; then ok=no; fi
  if [ "$ok" != yes ]; then
    printf 'FAIL: orvel prove %s: status %s, want %s with the line\n%s\nand without: %s\n--- standard error:\n%s\n' \
      "$args" "$status" "$want_status" "$want_line" "$absent" "$(cat "$tmp/err")"
    fail=1
  fi
done <<'TABLE'
DIR/flag_free.lorx -D NOPE|0|WARNING: 1 -D flag(s) that no #ifdef tests (see the warning above); the run went as without them|wellformedness check(s) failed
DIR/flag_free.lorx -D NOPE --quit-on-warning|1|orvel: stopped by --quit-on-warning: the warning above|
DIR/never_fires.lorx --quit-on-warning|1|orvel: stopped by --quit-on-warning: the report above|closed in
DIR/flag_free.lorx --render nosuch|2|orvel: --render: the theory has no lemma `nosuch'; its lemmas: sent, secret|closed in
DIR/flag_free.lorx --render secret/Nope|2|orvel: --render: the proof step `secret' has no case `Nope'; its cases: Send|
DIR/underivable.lorx --derivcheck --summary|0|  DIR/underivable.lorx:4:1: Rule Check:|
DIR/underivable.lorx --derivcheck --summary|0|WARNING: 1 wellformedness check(s) failed; the verdicts above may be wrong (see the report above)|
DIR/relying_on_falsified.lorx --summary|0|secret (all-traces): verified, relying on the falsified sources lemma `src' (proof of 4 steps)|
DIR/relying_on_falsified.lorx --summary --quit-on-warning|1|orvel: status 1 by --quit-on-warning: the notes of the verdicts above|
DIR/never_fires.lorx|0|used (exists-trace): falsified - no trace found, over the action `Used/1' that only the rule `Use' has, which can never fire, though the wellformedness checks failed (proof of 2 steps)|
DIR/never_fires_diff.lorx --diff|0|RHS :  used (exists-trace): falsified - no trace found, over the action `Used/1' that only the rule `Use' has, which can never fire, though the wellformedness checks failed (proof of 2 steps)|
DIR/never_fires_diff.lorx --diff|0|DiffLemma:  Observational_equivalence : verified, though the wellformedness checks failed (proof of 75 steps)|
DIR/never_fires_diff.lorx --diff|0|orvel: warning: DIR/never_fires_diff.lorx:8:16: lemma helper: its formula applies `sdec', which an equation rewrites: a formula's terms may hold only symbols without equations, so the verdicts of this run may be wrong; write the term the equations leave|
TABLE

# Standard output says the same notes in the summary.
while IFS='|' read -r args want_line; do
  [ -z "$args" ] && continue
  args=$(printf '%s' "$args" | sed "s|DIR|$dir|g")
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 60 "$orvel" prove $args --summary --max-memory=2G) >"$tmp/out" 2>/dev/null
  if ! grep -qxF -- "$want_line" "$tmp/out"; then
    printf 'FAIL: orvel prove %s --summary: want on standard output\n%s\n--- got:\n%s\n' "$args" \
      "$want_line" "$(cat "$tmp/out")"
    fail=1
  fi
done <<'TABLE'
DIR/never_fires.lorx|used (exists-trace): falsified - no trace found, over the action `Used/1' that only the rule `Use' has, which can never fire, though the wellformedness checks failed (proof of 2 steps)
DIR/never_fires_diff.lorx --diff|DiffLemma:  Observational_equivalence : verified, though the wellformedness checks failed (proof of 75 steps)
TABLE

exit $fail
