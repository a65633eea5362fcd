#!/bin/sh
# --diff: diff theories proved (side lemmas, diff lemmas, their progress lines), a diff lemma
# chosen, the checks of a clean diff theory, diff verdicts under restrictions and two diff lemmas
# sharing one search. Usage: diff.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# --diff: a diff theory whose sides each send one fresh name cannot be told apart; one whose left
# side sends one name twice where its right side sends two names can (the intruder compares the
# two messages). Side lemmas are proved too, and each diff lemma has its progress line. The four
# caches saturate alike, and each saturation line is said once. With the memo cross-checks of a
# debug build (see lib.sh).
printf 'diduro One\nbegin\nrule Gen: [Fr(~a), Fr(~b)] --[Sent()]-> [Out(diff(~a, ~b))]\nlemma sent [left]: exists-trace "Ex #i. Sent() @ #i"\nend\n' >"$tmp/one.lorx"
printf 'diduro Twice\nbegin\nrule Gen: [Fr(~a), Fr(~b)] --> [Out(~a), Out(diff(~a, ~b))]\nend\n' >"$tmp/twice.lorx"
for case in "one.lorx|LHS :  sent (exists-trace): verified
DiffLemma:  Observational_equivalence : verified" "twice.lorx|DiffLemma:  Observational_equivalence : falsified - found trace"; do
  file=${case%%|*}
  want=${case#*|}
  "$orvel" prove --diff "$tmp/$file" --summary --debug-checks >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(summary)" != "$want" ] ||
     ! grep -q '^RHS: Refined sources \[Diff\]: ' "$tmp/err" ||
     [ "$(grep -c '^\[Saturating Sources\] Done$' "$tmp/err")" != 1 ] ||
     [ "$(grep '^\[Saturating Sources\] Step' "$tmp/err" | sort | uniq -d)" != "" ] ||
     ! grep -qE '^Observational_equivalence \(diff\): [a-z -]+ \((trace|proof) of [0-9]+ steps?, search [0-9,]+ steps?\), [0-9]+\.[0-9][0-9] s$' "$tmp/err" ||
     { [ "$file" = one.lorx ] && ! grep -qE '^LHS: sent \(exists-trace\): verified \(trace of [0-9]+ steps?, search [0-9,]+ steps?\), [0-9.]+ s$' "$tmp/err"; }; then
    printf 'FAIL: orvel prove --diff %s --summary: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$file" "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
done

# --lemma naming a diff lemma selects it alone, and the checks do not take it for a lemma the
# theory lacks.
"$orvel" prove --diff "$tmp/one.lorx" --lemma Observational_equivalence --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] ||
   [ "$(cat "$tmp/out")" != "DiffLemma:  Observational_equivalence : verified (proof of $(sed -n 's/^Observational_equivalence (diff): verified (proof of \([0-9]*\) steps*, .*/\1/p' "$tmp/err") steps)" ] ||
   grep -q 'correspond\|WARNING' "$tmp/err"; then
  printf 'FAIL: orvel prove --diff --lemma Observational_equivalence: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi

# A clean diff theory gives no wellformedness report and is proved as without --check.
"$orvel" prove --diff "$tmp/one.lorx" --check --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || grep -q '^===' "$tmp/err" ||
   [ "$(summary)" != "LHS :  sent (exists-trace): verified
DiffLemma:  Observational_equivalence : verified" ]; then
  printf 'FAIL: orvel prove --diff --check on a clean theory: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi

# Diff verdicts under restrictions: a restriction that holds alike on both sides makes no attack
# (checked on a mirror, it must not bind the adversary's message), nor an endless search (it must
# not wait for an action no node has), and an ordering restriction leaves the search finite. A
# message rebuilt and compared with one seen earlier is an attack, though it was derived before.
# Capped: a search that runs away fails here instead of filling the machine.
for case in "restriction_mirror.lorx|Rejection_indistinguishable : verified" \
            "offline_guess.lorx|Guessing : verified" \
            "guess_twice.lorx|Guessing : falsified - found trace" \
            "ordered_guess.lorx|Guessing : falsified - found trace" \
            "echo_reveal.lorx|Echoed : falsified - found trace"; do
  file=${case%%|*}
  want="DiffLemma:  ${case#*|}"
  (ulimit -v "$vcap"; timeout 300 "$orvel" prove --diff "$root/tests/fixtures/diff/$file" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || ! summary | grep -qxF "$want"; then
    printf 'FAIL: orvel prove --diff %s --summary: status %s, want the line "%s"\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$file" "$status" "$want" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

# Two diff lemmas without proofs share one search, and the output is what proving each of them
# alone prints: each lemma's proof in the run of both equals its proof in a run of that lemma
# only (one sound theory, one with an attack). The second one's progress line names the first.
block() { awk -v n="diffLemma $1:" '$0 == n { on = 1 } on && /^$/ { exit } on' "$2"; }
for file in offline_guess.lorx guess_twice.lorx; do
  name=$(sed -n 's/^diffLemma \(.*\):$/\1/p' "$root/tests/fixtures/diff/$file")
  (ulimit -v "$vcap"; timeout 300 "$orvel" prove --diff "$root/tests/fixtures/diff/$file") >"$tmp/both" 2>"$tmp/err"
  status=$?
  shared=ok
  for lemma in "$name" Observational_equivalence; do
    (ulimit -v "$vcap"; timeout 300 "$orvel" prove --diff "$root/tests/fixtures/diff/$file" --lemma "$lemma") >"$tmp/alone" 2>/dev/null
    if [ -z "$(block "$lemma" "$tmp/both")" ] ||
       [ "$(block "$lemma" "$tmp/both")" != "$(block "$lemma" "$tmp/alone")" ]; then
      shared="$lemma differs from its proof alone"
    fi
  done
  if [ "$status" != 0 ] || [ "$shared" != ok ] ||
     ! grep -qE "^Observational_equivalence \(diff\): [a-z -]+ \((trace|proof) of [0-9]+ steps?\), the proof of $name\$" "$tmp/err"; then
    printf 'FAIL: orvel prove --diff %s, two diff lemmas: status %s, %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$file" "$status" "$shared" "$(cat "$tmp/both")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

exit $fail
