#!/bin/sh
# What a proof run reports: the closing's and the lemmas' progress lines and the summary, the
# lemmas chosen, verdicts resting on lemmas that are not proven, and the wellformedness and
# derivation checks before closing. Usage: verdicts.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# A theory without lemmas leaves its sources to the precomputation report: the time said is that of
# closing with the sources computed, so the saturation's lines come before it, not after.
printf '%s\n' 'diduro no_lemmas' 'begin' 'builtins: symmetric-encryption' \
  'rule A: [ Fr(~k), Fr(~n) ] --> [ St(~k), Out(senc(~n, ~k)) ]' \
  'rule B: [ St(k), In(senc(n, k)) ] --> [ Out(n) ]' 'end' >"$tmp/no_lemmas.lorx"
"$orvel" prove "$tmp/no_lemmas.lorx" --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || ! grep -q '^\[Saturating Sources\] Done$' "$tmp/err" ||
   sed -n '/^closed in /,$p' "$tmp/err" | grep -q '^\[Saturating Sources\]'; then
  printf 'FAIL: orvel prove: the precomputation after the closing time (status %s)\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/err")"
  fail=1
fi

# The whole run: after closing its time and the precomputation report, then one progress line
# per lemma as it is proved. With the memo cross-checks of a debug build (see lib.sh).
"$orvel" prove "$theory" --summary --debug-checks >"$tmp/out" 2>"$tmp/err"
status=$?
# A verdict line tells what its count counts (the trace's or the proof's steps) from the search's
# work, and the summary says the same without the work; the run ends with its time.
progress=$(grep -E '^[A-Za-z0-9_]+ \((all-traces|exists-trace)\): [a-z -]+ \((trace|proof|partial proof) of [0-9]+ steps?, search [0-9,]+ steps?\), [0-9]+\.[0-9][0-9] s$' "$tmp/err" |
  sed -E 's/, search [0-9,]+ steps?\), .*/)/')
if [ "$status" != 0 ] || ! grep -qE '^closed in [0-9]+\.[0-9][0-9] s$' "$tmp/err" ||
   ! grep -q '^Refined sources: ' "$tmp/err" ||
   [ "$(tail -n 1 "$tmp/err" | sed -E 's/[0-9]+\.[0-9][0-9]/T/')" != "finished in T s" ] ||
   [ "$progress" != "$(cat "$tmp/out")" ] ||
   ! grep -qE '^executable \(exists-trace\): verified \(trace of' "$tmp/out" ||
   ! grep -qE '^session_key_secrecy \(all-traces\): verified \(proof of' "$tmp/out" ||
   [ "$(summary)" != "session_key_secrecy (all-traces): verified
session_key_secrecy_no_reveal (all-traces): falsified - found trace
executable (exists-trace): verified" ]; then
  printf 'FAIL: orvel prove --summary: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi

# One lemma chosen (also by a prefix): one progress line (between the closing's time and the
# run's), and the summary names that lemma alone.
# A name that matches no lemma is a bad command line, which names the theory's lemmas.
for pick in "--lemma executable" "--lemma=exec*" "--prove=executable"; do
  # shellcheck disable=SC2086
  "$orvel" prove "$theory" $pick --summary >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(grep -c ' s$' "$tmp/err")" != 3 ] || ! grep -q '^executable (exists-trace): .*, [0-9.]* s$' "$tmp/err" ||
     [ "$(summary)" != "executable (exists-trace): verified" ]; then
    printf 'FAIL: orvel prove %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$pick" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
done
expect 2 "orvel: no lemma of the theory matches \`nosuch'; its lemmas: session_key_secrecy, session_key_secrecy_no_reveal, executable" \
  prove "$theory" --lemma executable --prove=nosuch

# A verdict that rests on a falsified or unproven lemma says so beside it, in the summary and in
# the printed theory; the final WARNING counts it and --quit-on-warning then ends with status 1.
fs=$root/tests/fixtures/tools/falsified_sources.lorx
relying="secret (all-traces): verified, relying on the falsified sources lemma \`src'"
for case in "0|--summary|src (all-traces): falsified - found trace
$relying" "1|--summary --quit-on-warning|src (all-traces): falsified - found trace
$relying" "0|--lemma secret --summary|secret (all-traces): verified, relying on the unproven sources lemma \`src'" \
            "0||/* secret: verified, relying on the falsified sources lemma \`src'"; do
  want_status=${case%%|*}
  rest=${case#*|}
  args=${rest%%|*}
  want=${rest#*|}
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; "$orvel" prove "$fs" $args) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ -n "$args" ]; then got=$(summary); else got=$(grep -F '/* secret' "$tmp/out"); fi
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ] ||
     [ "$(tail -n 1 "$tmp/err")" != "WARNING: 1 verdict(s) rest on lemmas that are not proven or on actions no rule has; the verdicts above may be wrong (see the notes beside them above)" ]; then
    printf 'FAIL: orvel prove falsified_sources.lorx %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$args" "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
done
# A reused lemma that is falsified, and one verified only by reusing it: each later verdict names
# both.
printf 'diduro reused\nbegin\nrule Send: [ Fr(~k) ] --[ Sent(~k) ]-> [ Out(~k) ]\nlemma never_sent [reuse]: "All k #i. Sent(k) @ #i ==> F"\nlemma chained [reuse]: "All k #i. Sent(k) @ #i ==> F"\nlemma secret: "All k #i. Sent(k) @ #i ==> not (Ex #j. K(k) @ #j)"\nend\n' >"$tmp/reused.lorx"
(ulimit -v "$vcap"; "$orvel" prove "$tmp/reused.lorx" --summary) >"$tmp/out" 2>/dev/null
if [ "$(summary)" != "never_sent (all-traces): falsified - found trace
chained (all-traces): verified, relying on the falsified reused lemma \`never_sent'
secret (all-traces): verified, relying on the falsified reused lemma \`never_sent' and the conditionally verified reused lemma \`chained'" ]; then
  printf 'FAIL: verdicts resting on a falsified reused lemma:\n%s\n' "$(cat "$tmp/out")"
  fail=1
fi
# The same in a diff theory: each side's lemma rests on the sources lemma of both sides (the
# sources of each side were refined with both), a diff lemma on the side lemmas it reuses. The
# diff lemma of the sources fixture is left out: its search runs until the memory limit.
fsd=$root/tests/fixtures/tools/falsified_sources_diff.lorx
sides="RHS :  src (all-traces): falsified - found trace
LHS :  src (all-traces): falsified - found trace
RHS :  secret (all-traces): verified, relying on the falsified sources lemma \`src'
LHS :  secret (all-traces): verified, relying on the falsified sources lemma \`src'"
for case in "0|--summary|$sides" "1|--summary --quit-on-warning|$sides" \
            "0||LHS: secret: verified, relying on the falsified sources lemma \`src'"; do
  want_status=${case%%|*}
  rest=${case#*|}
  args=${rest%%|*}
  want=${rest#*|}
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 120 "$orvel" prove "$fsd" --diff --lemma src --lemma secret $args) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ -n "$args" ]; then got=$(summary); else got=$(grep -F 'LHS: secret:' "$tmp/out"); fi
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ] ||
     [ "$(tail -n 1 "$tmp/err")" != "WARNING: 2 verdict(s) rest on lemmas that are not proven or on actions no rule has; the verdicts above may be wrong (see the notes beside them above)" ]; then
    printf 'FAIL: orvel prove --diff falsified_sources_diff.lorx %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$args" "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
done
printf 'diduro reused_diff\nbegin\nrule Send: [ Fr(~k), Fr(~m) ] --[ Sent(~k) ]-> [ Out(diff(~k, ~m)) ]\nlemma never_sent [reuse, diff_reuse]: "All k #i. Sent(k) @ #i ==> F"\nlemma secret: "All k #i. Sent(k) @ #i ==> not (Ex #j. K(k) @ #j)"\nend\n' >"$tmp/reused_diff.lorx"
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$tmp/reused_diff.lorx" --diff --summary) >"$tmp/out" 2>/dev/null
if [ "$(summary)" != "RHS :  never_sent (all-traces): falsified - found trace
LHS :  never_sent (all-traces): falsified - found trace
RHS :  secret (all-traces): verified, relying on the falsified reused lemma \`never_sent'
LHS :  secret (all-traces): verified, relying on the falsified reused lemma \`never_sent'
DiffLemma:  Observational_equivalence : verified, relying on the falsified reused lemma \`never_sent'" ]; then
  printf 'FAIL: diff verdicts resting on a falsified reused lemma:\n%s\n' "$(cat "$tmp/out")"
  fail=1
fi
# A lemma over an action no rule has holds of no step: its verdict says so too.
(ulimit -v "$vcap"; "$orvel" prove "$root/tests/fixtures/mistakes/misspelt_action.lorx" --summary) >"$tmp/out" 2>/dev/null
if [ "$(summary)" != "secret (all-traces): verified, over the action \`Snet/1' that no rule has, though the wellformedness checks failed" ]; then
  printf 'FAIL: a lemma over an action no rule has:\n%s\n' "$(cat "$tmp/out")"
  fail=1
fi
(ulimit -v "$vcap"; "$orvel" prove "$root/tests/fixtures/mistakes/misspelt_action.lorx" --diff --summary) >"$tmp/out" 2>/dev/null
status=$?
if [ "$status" != 0 ] || [ "$(summary)" != "RHS :  secret (all-traces): verified, over the action \`Snet/1' that no rule has, though the wellformedness checks failed
LHS :  secret (all-traces): verified, over the action \`Snet/1' that no rule has, though the wellformedness checks failed
DiffLemma:  Observational_equivalence : verified, though the wellformedness checks failed" ]; then
  printf 'FAIL: side lemmas over an action no rule has (status %s):\n%s\n' "$status" "$(cat "$tmp/out")"
  fail=1
fi

# Wellformedness checks: --check prints the report on standard error and proves all the same;
# --quit-on-warning stops after the report with status 1, before closing; a clean theory gives
# no report.
wf=$root/tests/fixtures/wellformedness/trace.lorx
"$orvel" prove "$wf" --check --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(sed -n 1,2p "$tmp/err")" != "Unbound variables
=================" ] || ! grep -q '^Subterm Convergence Warning$' "$tmp/err" ||
   ! grep -q '^closed in ' "$tmp/err" || [ "$(cat "$tmp/out")" != "secret (all-traces): verified, over the action \`Missing/1' that no rule has, though the wellformedness checks failed (proof of 1 step)" ]; then
  printf 'FAIL: orvel prove --check\n--- standard output:\n%s\n--- standard error:\n%s\n' "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
"$orvel" prove "$wf" --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] || grep -q '^closed in ' "$tmp/err" ||
   [ "$(tail -n 2 "$tmp/err")" != " For more information, please refer to the manual : docs/modelling-issues.md 
orvel: stopped by --quit-on-warning: the report above" ]; then
  printf 'FAIL: orvel prove --quit-on-warning: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
"$orvel" prove "$theory" --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || grep -q '^===' "$tmp/err" || [ "$(wc -l <"$tmp/out")" != 3 ]; then
  printf 'FAIL: orvel prove --quit-on-warning on a clean theory: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi

# Diff theories are checked too: the fixture's report stops the run under --quit-on-warning (a
# clean diff theory is diff.sh's). A message that names an item of the file starts with its place.
"$orvel" prove --diff "$root/tests/fixtures/wellformedness/diff.lorx" --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] || grep -q '^closed in ' "$tmp/err" ||
   [ "$(sed -n 1,2p "$tmp/err")" != "Unbound variables
=================" ] ||
   ! grep -qxF "  $root/tests/fixtures/wellformedness/diff.lorx:20:1: Right rule \`Stored' cannot confirm manual variants:" "$tmp/err"; then
  printf 'FAIL: orvel prove --diff --quit-on-warning\n--- status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi

# --derivcheck: the rules whose variables the adversary cannot derive, on standard error before
# closing; the run goes on, or stops with status 1 under --quit-on-warning. A diff rule is checked
# by projection, left ones first.
derived="The variables of the following rule(s) are not derivable from their premises, you may be performing unintended pattern matching."
printf 'diduro Deriv\nbegin\nbuiltins: symmetric-encryption, hashing\nrule R: [ In(senc(x, k)) ] --> [ Out(x) ]\nrule S: [ In(<x, $A>) ] --[ Got(x) ]-> [ ]\nlemma got: exists-trace "Ex x #i. Got(x) @ #i"\nend\n' >"$tmp/deriv.lorx"
"$orvel" prove "$tmp/deriv.lorx" --derivcheck --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(sed -n 1,7p "$tmp/err")" != "Message Derivation Checks
=========================

  $derived
  
  $tmp/deriv.lorx:4:1: Rule R: 
  Failed to derive Variable(s): k, x" ] || ! grep -q '^closed in ' "$tmp/err" ||
   [ "$(summary)" != "got (exists-trace): verified, though the wellformedness checks failed" ]; then
  printf 'FAIL: orvel prove --derivcheck: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
"$orvel" prove "$tmp/deriv.lorx" --derivcheck --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] || grep -q '^closed in ' "$tmp/err" ||
   [ "$(tail -n 2 "$tmp/err")" != "  Failed to derive Variable(s): k, x
orvel: stopped by --quit-on-warning: the report above" ]; then
  printf 'FAIL: orvel prove --derivcheck --quit-on-warning: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
printf 'diduro DerivDiff\nbegin\nbuiltins: hashing\nrule D: [ In(h(diff(x, y))) ] --> [ ]\nend\n' >"$tmp/derivdiff.lorx"
"$orvel" prove --diff "$tmp/derivdiff.lorx" --derivcheck --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ "$(grep -v '^\[Saturating Sources\]' "$tmp/err")" != "Message Derivation Checks
=========================

  $derived
  
  $tmp/derivdiff.lorx:4:1: Rule D: 
  Failed to derive Variable(s): x
  
  $tmp/derivdiff.lorx:4:1: Rule D: 
  Failed to derive Variable(s): y
orvel: stopped by --quit-on-warning: the report above" ]; then
  printf 'FAIL: orvel prove --diff --derivcheck: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi

# A theory holding processes: one warning, and its lemmas proved over its rules (which lack the
# processes' actions).
"$orvel" prove "$root/tests/fixtures/theories/processes.lorx" --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(grep -c '^orvel: warning: ' "$tmp/err")" != 1 ] ||
   ! grep -q "^orvel: warning: the theory's processes are not translated into rules" "$tmp/err" ||
   [ "$(cat "$tmp/out")" != "sent_fresh (all-traces): verified, over the actions \`Received/1' and \`Sent/1' that no rule has, though the wellformedness checks failed (proof of 2 steps)" ]; then
  printf 'FAIL: orvel prove on processes: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi

exit $fail
