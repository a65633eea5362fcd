#!/bin/sh
# The example front end on a few lemma formulas and terms: exact output, and a positioned parse
# error with status 1 on malformed input. Usage: orvel.sh PATH-TO-ORVEL
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
fail=0

expect() {  # expected status, expected output (stdout and stderr), then the arguments
  want_status=$1
  want=$2
  shift 2
  got=$("$orvel" "$@" 2>&1)
  status=$?
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
    printf 'FAIL: orvel %s\n--- status %s, want %s\n--- got:\n%s\n--- want:\n%s\n' "$*" "$status" "$want_status" "$got" "$want"
    fail=1
  fi
}

# The line after the reason for a bad command line, instead of the whole usage.
see_help="orvel: see \`orvel --help' for the commands and their options"

expect_usage() {  # a bad command line: status 2, one line of reason, then where the options are told; the arguments word-split
  # shellcheck disable=SC2086
  got=$("$orvel" $1 2>&1)
  status=$?
  case $got in
  *"
"*"
"*) ok=no ;;
  "orvel: "*"
$see_help") ok=$status ;;
  *) ok=no ;;
  esac
  if [ "$ok" != 2 ]; then
    printf 'FAIL: orvel %s: status %s, want 2 with a reason and a pointer at --help:\n%s\n' "$1" "$status" "$got"
    fail=1
  fi
}

expect 0 "formula:  ∀ x #i. (K(x) @ #i) ⇒ (∃ #j. (Out(x) @ #j) ∧ (#j < #i))
guarded:  ∀ x #i. (K(x) @ #i) ⇒ ∃ #j. (Out(x) @ #j) ∧ #j < #i
negation: ∃ x #i. (K(x) @ #i) ∧ ∀ #j. (Out(x) @ #j) ⇒ ¬(#j < #i)" \
  formula 'All x #i. K(x) @ #i ==> Ex #j. Out(x) @ #j & #j < #i'

expect 0 "formula:  ∀ x #i. (K(x) @ #i) ⇒ (⊥)
guarded:  ∀ x #i. (K(x) @ #i) ⇒ ⊥
negation: ∃ x #i. (K(x) @ #i)" \
  formula 'All x #i. K(x) @ #i ==> F'

expect 0 "formula:  ∃ #i. Fin() @ #i
guarded:  ∃ #i. (Fin() @ #i)
negation: ∀ #i. (Fin() @ #i) ⇒ ⊥" \
  formula 'Ex #i. Fin() @ #i'

expect 0 "formula:  ∀ k #i #j. ((Key(k) @ #i) ∧ (Key(k) @ #j)) ⇒ (#i = #j)
guarded:  ∀ k #i #j. (Key(k) @ #i) ∧ (Key(k) @ #j) ⇒ #i = #j
negation: ∃ k #i #j. (Key(k) @ #i) ∧ (Key(k) @ #j) ∧ ¬(#i = #j)" \
  formula --builtins diffie-hellman 'All k #i #j. Key(k) @ #i & Key(k) @ #j ==> #i = #j'

expect 1 '<argument>:1:25: unexpected end of input
  expecting "¬", "not", "⊥", "F", "⊤", "T", last atom, action atom, subterm predicate, less atom, multiset comparisson, term equality, predicate atom, node equality, "All", "∀", "Ex", "∃" or "("
  Need builtins: multiset to use multiset comparison operator.' \
  formula 'All x #i. K(x) @ #i ==> '

expect 1 "formula:  ∀ x. K(x) @ #i
universal quantifier without toplevel implication
  \"∀ x. K(x) @ #i\"
in the formula
  \"∀ x. K(x) @ #i\"" \
  formula 'All x. K(x) @ #i'

expect 0 "'c'++(z*(x^y))" term --builtins diffie-hellman,multiset "x^y*z ++ 'c'"
expect 0 "<a, b, c>" term '<a, b, c>'
expect 2 "orvel: unknown builtin \`nope'" term --builtins nope 'a'

# An application the grammar cannot read names the symbol and its arity.
expect 1 "<argument>:1:2: unexpected '('
  expecting letter or digit, \"_\", \".\" or end of input
  unknown operator \`h'" term 'h(a)'
expect 1 "<argument>:1:8: operator \`pair' has arity 2, but here it is used with arity 1" term 'pair(a)'

# Nesting past the limit is a parse error at the construct that passes it, in one argument.
deep=$(awk 'BEGIN { for (i = 0; i < 30000; i++) printf "h(" }')
expect 1 '<argument>:1:20001: nesting deeper than 10000 levels' term --builtins hashing "$deep"

usage=$("$orvel" --help)
case $usage in
usage:\ orvel\ prove\ FILE*) ;;
*) printf 'FAIL: the usage does not start with prove:\n%s\n' "$usage"; fail=1 ;;
esac
expect 2 "orvel: no command (prove, term or formula)
$see_help"
expect 2 "orvel: unknown command \`example'
$see_help" example
expect 2 "orvel: term needs one TEXT
$see_help" term a b
# Help goes to standard output.
for h in --help -h; do
  got=$("$orvel" "$h" 2>/dev/null)
  status=$?
  if [ "$status" != 0 ] || [ "$got" != "$usage" ]; then
    printf 'FAIL: orvel %s: status %s, standard output:\n%s\n' "$h" "$status" "$got"
    fail=1
  fi
done
expect 0 "orvel $(sed -n 's/^project(orvel VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" --version

# ---- prove ----
root=$(cd "$(dirname "$0")/../.." && pwd)
theory=$root/tests/fixtures/theories/key_exchange.lorx
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A bad command line: status 2, the reason, then the usage.
for args in "prove" "prove $theory --frobnicate" "prove $theory -c=x" "prove $theory -s=-1" \
            "prove $theory -D 1x" "prove $theory $theory"; do
  expect_usage "$args"
done

# A theory that does not read: status 1 and the positioned error naming the file.
printf 'diduro broken\nbegin\n\nrule R:\n    [ Fr(~k) ] --[ ]-> [ Out(~k) \n\nend\n' >"$tmp/broken.lorx"
expect 1 "$tmp/broken.lorx:7:1: unexpected \"e\"
  expecting \"[\", \",\" or \"]\"" prove "$tmp/broken.lorx"
expect 1 "orvel: $tmp/missing.lorx: No such file or directory" prove "$tmp/missing.lorx"

# Maude that cannot be started: status 3, naming the program.
expect 3 'orvel: cannot start Maude: /nonexistent/maude "-no-tecla" "-no-banner" "-no-advise" "-no-wrap" "-no-ansi-color" "-interactive": could not be started: No such file or directory' \
  prove "$theory" --maude /nonexistent/maude

# Output into a folder that does not exist: status 1, before any work.
got=$("$orvel" prove "$theory" --output "$tmp/none/out.lorx" 2>&1)
status=$?
if [ "$status" != 1 ] || [ "$got" != "orvel: cannot write $tmp/none/out.lorx: No such file or directory" ]; then
  printf 'FAIL: orvel prove --output into a missing folder: status %s:\n%s\n' "$status" "$got"
  fail=1
fi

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
# per lemma as it is proved.
"$orvel" prove "$theory" --summary >"$tmp/out" 2>"$tmp/err"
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
   [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "session_key_secrecy (all-traces): verified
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
     [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "executable (exists-trace): verified" ]; then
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
  if [ -n "$args" ]; then got=$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out"); else got=$(grep -F '/* secret' "$tmp/out"); fi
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
if [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "never_sent (all-traces): falsified - found trace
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
  if [ -n "$args" ]; then got=$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out"); else got=$(grep -F 'LHS: secret:' "$tmp/out"); fi
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ] ||
     [ "$(tail -n 1 "$tmp/err")" != "WARNING: 2 verdict(s) rest on lemmas that are not proven or on actions no rule has; the verdicts above may be wrong (see the notes beside them above)" ]; then
    printf 'FAIL: orvel prove --diff falsified_sources_diff.lorx %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$args" "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
done
printf 'diduro reused_diff\nbegin\nrule Send: [ Fr(~k), Fr(~m) ] --[ Sent(~k) ]-> [ Out(diff(~k, ~m)) ]\nlemma never_sent [reuse, diff_reuse]: "All k #i. Sent(k) @ #i ==> F"\nlemma secret: "All k #i. Sent(k) @ #i ==> not (Ex #j. K(k) @ #j)"\nend\n' >"$tmp/reused_diff.lorx"
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$tmp/reused_diff.lorx" --diff --summary) >"$tmp/out" 2>/dev/null
if [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "RHS :  never_sent (all-traces): falsified - found trace
LHS :  never_sent (all-traces): falsified - found trace
RHS :  secret (all-traces): verified, relying on the falsified reused lemma \`never_sent'
LHS :  secret (all-traces): verified, relying on the falsified reused lemma \`never_sent'
DiffLemma:  Observational_equivalence : verified, relying on the falsified reused lemma \`never_sent'" ]; then
  printf 'FAIL: diff verdicts resting on a falsified reused lemma:\n%s\n' "$(cat "$tmp/out")"
  fail=1
fi
# A lemma over an action no rule has holds of no step: its verdict says so too.
(ulimit -v "$vcap"; "$orvel" prove "$root/tests/fixtures/mistakes/misspelt_action.lorx" --summary) >"$tmp/out" 2>/dev/null
if [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "secret (all-traces): verified, over the action \`Snet/1' that no rule has" ]; then
  printf 'FAIL: a lemma over an action no rule has:\n%s\n' "$(cat "$tmp/out")"
  fail=1
fi
(ulimit -v "$vcap"; "$orvel" prove "$root/tests/fixtures/mistakes/misspelt_action.lorx" --diff --summary) >"$tmp/out" 2>/dev/null
status=$?
if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "RHS :  secret (all-traces): verified, over the action \`Snet/1' that no rule has
LHS :  secret (all-traces): verified, over the action \`Snet/1' that no rule has
DiffLemma:  Observational_equivalence : verified" ]; then
  printf 'FAIL: side lemmas over an action no rule has (status %s):\n%s\n' "$status" "$(cat "$tmp/out")"
  fail=1
fi

# A -D flag that no #ifdef of the theory (or of a file it includes) tests is a warning that names
# the flags it does test; one that an included file tests is not.
printf 'diduro flags\nbegin\n#include "part.lorx"\n#ifdef OUTER & not OTHER\nrule A: [ Fr(~k) ] --[ A(~k) ]-> [ ]\n#endif\nend\n' >"$tmp/flags.lorx"
printf '#ifdef INNER\nrule B: [ Fr(~k) ] --[ B(~k) ]-> [ ]\n#endif\n' >"$tmp/part.lorx"
for case in "INNER|" "FIXD|orvel: warning: no #ifdef of the theory tests the flag \`FIXD'; it tests: INNER OTHER OUTER"; do
  flag=${case%%|*}
  want=${case#*|}
  (ulimit -v "$vcap"; "$orvel" prove "$tmp/flags.lorx" -D "$flag" --summary) >/dev/null 2>"$tmp/err"
  status=$?
  got=$(grep '^orvel: warning' "$tmp/err")
  if [ "$status" != 0 ] || [ "$got" != "$want" ]; then
    printf 'FAIL: orvel prove -D %s: status %s\n%s\n' "$flag" "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done

# An oracle given on the command line is looked for where the theory's own heuristic looks: the
# program THEORY.oracle beside it.
mkdir "$tmp/oracle"
printf 'diduro asked\nbegin\nrule R: [ Fr(~k) ] --[ A(~k) ]-> [ Out(~k) ]\nlemma secret: "All k #i. A(k) @ #i ==> not (Ex #j. K(k) @ #j)"\nend\n' >"$tmp/oracle/asked.lorx"
printf '#!/bin/sh\ntouch "%s/oracle/asked"\n' "$tmp" >"$tmp/oracle/asked.oracle"
chmod +x "$tmp/oracle/asked.oracle"
got=$(cd "$tmp/oracle" && (ulimit -v "$vcap"; "$orvel" prove asked.lorx --heuristic=o --summary 2>&1))
status=$?
if [ "$status" != 0 ] || [ ! -e "$tmp/oracle/asked" ]; then
  printf 'FAIL: orvel prove --heuristic=o: status %s, oracle %s\n%s\n' "$status" \
    "$([ -e "$tmp/oracle/asked" ] && echo asked || echo 'not asked')" "$got"
  fail=1
fi

# --diff: a diff theory whose sides each send one fresh name cannot be told apart; one whose left
# side sends one name twice where its right side sends two names can (the intruder compares the
# two messages). Side lemmas are proved too, and each diff lemma has its progress line. The four
# caches saturate alike, and each saturation line is said once.
printf 'diduro One\nbegin\nrule Gen: [Fr(~a), Fr(~b)] --[Sent()]-> [Out(diff(~a, ~b))]\nlemma sent [left]: exists-trace "Ex #i. Sent() @ #i"\nend\n' >"$tmp/one.lorx"
printf 'diduro Twice\nbegin\nrule Gen: [Fr(~a), Fr(~b)] --> [Out(~a), Out(diff(~a, ~b))]\nend\n' >"$tmp/twice.lorx"
for case in "one.lorx|LHS :  sent (exists-trace): verified
DiffLemma:  Observational_equivalence : verified" "twice.lorx|DiffLemma:  Observational_equivalence : falsified - found trace"; do
  file=${case%%|*}
  want=${case#*|}
  "$orvel" prove --diff "$tmp/$file" --summary >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "$want" ] ||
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
  if [ "$status" != 0 ] || ! sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out" | grep -qxF "$want"; then
    printf 'FAIL: orvel prove --diff %s --summary: status %s, want the line "%s"\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$file" "$status" "$want" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

# Model shapes with flags (the flawed variant and the sound one where the search ends in seconds):
# a password guess that decrypts to a known tag, a board that tallies one ballot of each voter,
# a signed Diffie-Hellman key handed out beside its key confirmation, a decryption that
# reduces on one side only (not diff-equivalent, though no comparison tells
# the sides apart; its proof ends in the destructor's case), and blind-signed votes whose signed
# commitment is shown early or leaks with the request, or neither (the administrator signs what it
# received: the search ends once its request is settled before the chains from its output). The
# board that takes copies opens any ciphertext and shows its vote: it needs its sources lemma. The
# board that takes one more ballot ends where that ballot's vote is a public name, with its copy
# (attack) and under another voter's name (verified).
for case in "eke_guess.lorx|-D KNOWN_TAG|Observational_equivalence : falsified - found trace" \
            "eke_guess.lorx||Observational_equivalence : verified" \
            "blind_vote.lorx|-D EARLY|Observational_equivalence : falsified - found trace" \
            "blind_vote.lorx|-D LEAKY|Observational_equivalence : falsified - found trace" \
            "blind_vote.lorx||Observational_equivalence : verified" \
            "copied_ballot.lorx|-D COPIES --auto-sources|Observational_equivalence : falsified - found trace" \
            "copied_ballot.lorx||Observational_equivalence : verified" \
            "../tools/ballot_board.lorx|-D PUBLIC_VOTE|Observational_equivalence : falsified - found trace" \
            "../tools/ballot_board.lorx|-D BOUND -D PUBLIC_VOTE|Observational_equivalence : verified" \
            "trial_decryption.lorx||Observational_equivalence : falsified - found trace" \
            "signed_dh_confirm.lorx||Observational_equivalence : falsified - found trace" \
            "signed_dh_confirm.lorx|-D NO_CONFIRM|Observational_equivalence : verified"; do
  file=${case%%|*}
  rest=${case#*|}
  flags=${rest%%|*}
  want="DiffLemma:  ${rest#*|}"
  # Under the address sanitizer the vote model's searches take minutes of CPU: there its quickest
  # variant stands for the three, whose verdicts the optimised tree checks.
  if [ "$vcap" = unlimited ] && [ "$file" = blind_vote.lorx ] && [ "$flags" != "-D EARLY" ]; then
    continue
  fi
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 300 "$orvel" prove --diff "$root/tests/fixtures/diff/$file" $flags --summary) >"$tmp/sum" 2>"$tmp/err"
  status=$?
  # The printed proof only where its last case is what is checked.
  if [ "$file" = trial_decryption.lorx ]; then
    # shellcheck disable=SC2086
    (ulimit -v "$vcap"; timeout 300 "$orvel" prove --diff "$root/tests/fixtures/diff/$file" $flags) >"$tmp/out" 2>/dev/null
  fi
  if [ "$status" != 0 ] || ! sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/sum" | grep -qxF "$want" ||
     { [ "$file" = trial_decryption.lorx ] && ! grep -qxF '  case Rule_Destrd_pdec_0' "$tmp/out"; }; then
    printf 'FAIL: orvel prove --diff %s %s: status %s, want the line "%s"\n--- summary:\n%s\n--- standard error:\n%s\n' \
      "$file" "$flags" "$status" "$want" "$(cat "$tmp/sum")" "$(tail -20 "$tmp/err")"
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

# An equation outside the subterm-convergent class (unblinding a blind signature), declared
# convergent: read, closed, and used by the adversary, who unblinds a signature but forges none.
(ulimit -v "$vcap"; timeout 300 "$orvel" prove "$root/tests/fixtures/theories/blind_signature.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "unblinded (exists-trace): verified
no_forgery (all-traces): verified" ]; then
  printf 'FAIL: orvel prove blind_signature.lorx --summary: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
  fail=1
fi

# "-" reads standard input: a term of 1 MB, which no single argument can hold.
name=$(awk 'BEGIN { for (i = 0; i < 1048576; i++) printf "a" }')
got=$(printf "'%s'" "$name" | "$orvel" term - 2>&1)
if [ "$?" != 0 ] || [ "$got" != "'$name'" ]; then
  printf 'FAIL: orvel term - with a 1 MB name: %.200s\n' "$got"
  fail=1
fi

# Output that cannot be written is a failure.
if [ -w /dev/full ]; then
  msg=$("$orvel" formula 'All x #i. K(x) @ #i ==> F' 2>&1 >/dev/full)
  status=$?
  if [ "$status" != 1 ] || [ "$msg" != "orvel: cannot write the output: No space left on device" ]; then
    printf 'FAIL: orvel formula > /dev/full: status %s, standard error:\n%s\n' "$status" "$msg"
    fail=1
  fi
fi

# Wellformedness checks: --check prints the report on standard error and proves all the same;
# --quit-on-warning stops after the report with status 1, before closing; a clean theory gives
# no report.
wf=$root/tests/fixtures/wellformedness/trace.lorx
"$orvel" prove "$wf" --check --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(sed -n 1,2p "$tmp/err")" != "Unbound variables
=================" ] || ! grep -q '^Subterm Convergence Warning$' "$tmp/err" ||
   ! grep -q '^closed in ' "$tmp/err" || [ "$(cat "$tmp/out")" != "secret (all-traces): verified, over the action \`Missing/1' that no rule has (proof of 1 step)" ]; then
  printf 'FAIL: orvel prove --check\n--- standard output:\n%s\n--- standard error:\n%s\n' "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
"$orvel" prove "$wf" --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] || grep -q '^closed in ' "$tmp/err" ||
   [ "$(tail -n 1 "$tmp/err")" != " For more information, please refer to the manual : docs/modelling-issues.md " ]; then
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

# Diff theories are checked too: the fixture's report stops the run under --quit-on-warning; a
# clean diff theory gives no report and is proved as without --check. A message that names an item
# of the file starts with its place.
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
"$orvel" prove --diff "$tmp/one.lorx" --check --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || grep -q '^===' "$tmp/err" ||
   [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "LHS :  sent (exists-trace): verified
DiffLemma:  Observational_equivalence : verified" ]; then
  printf 'FAIL: orvel prove --diff --check on a clean theory: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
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

Rule R: 
Failed to derive Variable(s): k, x" ] || ! grep -q '^closed in ' "$tmp/err" ||
   [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "got (exists-trace): verified" ]; then
  printf 'FAIL: orvel prove --derivcheck: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
"$orvel" prove "$tmp/deriv.lorx" --derivcheck --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] || grep -q '^closed in ' "$tmp/err" ||
   [ "$(tail -n 1 "$tmp/err")" != "Failed to derive Variable(s): k, x" ]; then
  printf 'FAIL: orvel prove --derivcheck --quit-on-warning: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
printf 'diduro DerivDiff\nbegin\nbuiltins: hashing\nrule D: [ In(h(diff(x, y))) ] --> [ ]\nend\n' >"$tmp/derivdiff.lorx"
"$orvel" prove --diff "$tmp/derivdiff.lorx" --derivcheck --quit-on-warning --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ "$(grep -v '^\[Saturating Sources\]' "$tmp/err")" != "Message Derivation Checks
=========================

  $derived

Rule D: 
Failed to derive Variable(s): x

Rule D: 
Failed to derive Variable(s): y" ]; then
  printf 'FAIL: orvel prove --diff --derivcheck: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi

# A theory holding processes: one warning, and its lemmas proved over its rules (which lack the
# processes' actions).
"$orvel" prove "$root/tests/fixtures/theories/processes.lorx" --summary >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(grep -c '^orvel: warning: ' "$tmp/err")" != 1 ] ||
   ! grep -q "^orvel: warning: the theory's processes are not translated into rules" "$tmp/err" ||
   [ "$(cat "$tmp/out")" != "sent_fresh (all-traces): verified, over the actions \`Received/1' and \`Sent/1' that no rule has (proof of 2 steps)" ]; then
  printf 'FAIL: orvel prove on processes: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi

# ---- the command line of prove ----
# prove --help (and -h) is the usage on standard output; a value that starts with "-" where a name
# or a number is expected, or a malformed search option, is a bad command line.
for h in --help -h; do
  got=$("$orvel" prove "$h" 2>/dev/null)
  status=$?
  if [ "$status" != 0 ] || [ "$got" != "$usage" ]; then
    printf 'FAIL: orvel prove %s: status %s, standard output:\n%s\n' "$h" "$status" "$got"
    fail=1
  fi
done
for args in "--lemma --summary" "--lemma=-x" "--output --summary" "--bound=x" "--bound=-1" "--stop-on-trace=deep" \
            "--heuristic=" "--heuristic=s?" "--max-memory=12Q" "--max-memory=0" "--maude-timeout=0" \
            "--maude-timeout=-1" "--threads=0" "--threads=x" "--threads=" "--threads=-2" "--threads=99999"; do
  expect_usage "prove $theory $args"
done
# "-" reads the theory from standard input; "--" ends the options, so a file may start with "-".
cp "$theory" "$tmp/-theory.lorx"
want=$("$orvel" prove "$theory" --summary 2>/dev/null | sed 's/ ([a-z ]*[0-9]* steps*)$//')
for how in stdin dashdash; do
  if [ $how = stdin ]; then
    got=$("$orvel" prove - --summary <"$theory" 2>"$tmp/err")
  else
    got=$(cd "$tmp" && "$orvel" prove --summary -- -theory.lorx 2>"$tmp/err")
  fi
  status=$?
  if [ "$status" != 0 ] || [ "$(printf '%s\n' "$got" | sed 's/ ([a-z ]*[0-9]* steps*)$//')" != "$want" ]; then
    printf 'FAIL: orvel prove (%s): status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$how" "$status" "$got" "$(cat "$tmp/err")"
    fail=1
  fi
done

# ---- searches that may not end ----
# Needham-Schroeder without a sources lemma: the hint after the precomputation report; a bound
# ends the search with bound leaves (7: the least that still finds the executable trace); the
# memory limit stops a lemma with its own verdict and the run goes on, with the progress line shown
# in place on a terminal.
nspk=$root/tests/fixtures/tools/nspk_no_sources.lorx
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$nspk" --bound=7 --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] ||
   ! grep -qE '^[0-9]+ partial deconstructions left: the proof search may not terminate. Add a \[sources\] lemma, or try --auto-sources or --heuristic=S.$' "$tmp/err" ||
   [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "nonce_secrecy (all-traces): analysis incomplete
executable (exists-trace): verified" ]; then
  printf 'FAIL: orvel prove --bound=7 on NSPK: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
# A trace in a late case below wide cases without end: the default search's level search deepens a
# level at a time, so it finds the newcomer's executable trace (eleven steps) and the copied
# ballot's attack (twelve) in seconds, where a limit that jumps from 8 to 16 grew the earlier cases
# for minutes; its dives into those cases cost more turns the deeper they go.
for run in "nspk_newcomer.lorx --lemma executable" "ballot_board.lorx --diff --lemma Observational_equivalence"; do
  # shellcheck disable=SC2086
  set -- $run
  file=$1
  shift
  (ulimit -v "$vcap"; timeout 120 "$orvel" prove "$root/tests/fixtures/tools/$file" "$@" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  case $file in
  nspk*) want="executable (exists-trace): verified" ;;
  *) want="DiffLemma:  Observational_equivalence : falsified - found trace" ;;
  esac
  if [ "$status" != 0 ] || ! sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out" | grep -qxF "$want"; then
    printf 'FAIL: orvel prove %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$run" "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done
# Several sources that take apart the same message of the same rule: the hint names it once.
"$orvel" prove "$root/tests/fixtures/graph/two_roles.lorx" --summary >"$tmp/out" 2>"$tmp/err"
status=$?
hint=$(sed -n '/^[0-9]* partial deconstructions left: /,/^[^ ]/p' "$tmp/err" | grep '^  ')
if [ "$status" != 0 ] || [ "$hint" != "$(printf '%s\n' "$hint" | sort -u)" ] ||
   [ "$(printf '%s\n' "$hint" | sed 's/ sends .*//')" != "  Resp_echo" ]; then
  printf 'FAIL: orvel prove two_roles: the hint names a message twice: status %s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/err")"
  fail=1
fi
# The next lemma starts below the limit because the freed memory is handed back; the address
# sanitizer keeps freed memory in quarantine, so there the next lemma may stop at once. A search
# step keeps a few KB, so after a quick start the resident size grows slowly (on two threads 110 MB
# within some 4 s, 150 MB only after a minute): the limit lies a little above what the closed
# theory needs, and the search runs on two threads whatever the machine has. Under the sanitizers
# the front end starts at some 200 MB, and its freed memory stays in quarantine.
maxmem=110M
[ "$vcap" = unlimited ] && maxmem=500M
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$nspk" --max-memory=$maxmem --threads=2 --summary) \
  >"$tmp/out" 2>&1
status=$?
if [ "$status" != 0 ] || ! grep -q 'nonce_secrecy (all-traces): analysis incomplete (memory limit)' "$tmp/out" ||
   { [ "$vcap" != unlimited ] && ! grep -q '^executable (exists-trace): verified' "$tmp/out"; }; then
  printf 'FAIL: orvel prove --max-memory on NSPK: status %s\n--- output:\n%s\n' "$status" "$(cat "$tmp/out")"
  fail=1
fi
# A diff lemma's search stopped at the memory limit (its search on the falsified sources lemma
# takes some 300 MB a second) ends that lemma alone: the side lemmas keep their verdicts.
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$fsd" --diff --max-memory=$maxmem --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(grep -c '^[LR]HS :  .*: falsified - found trace\|^[LR]HS :  .*: verified, relying' "$tmp/out")" != 4 ] ||
   ! grep -qxF 'DiffLemma:  Observational_equivalence : analysis incomplete (memory limit)' "$tmp/out"; then
  printf 'FAIL: orvel prove --diff --max-memory: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(tail -n 5 "$tmp/err")"
  fail=1
fi
# Under a small address space (ulimit -v) without --max-memory: fewer worker threads, started
# while there is room for their stacks, and a lemma stopped before its search runs out of room;
# never an abort. The sanitizer's shadow memory needs terabytes of address space. A wide search
# reaches the limit within seconds; NSPK's search grows by a few KB a step and took minutes.
if [ "$vcap" != unlimited ]; then
  (ulimit -v 500000; timeout 120 "$orvel" prove "$root/tests/fixtures/tools/wide_unfolding.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "every_step_started (all-traces): analysis incomplete (memory limit)
executable (exists-trace): verified" ]; then
    printf 'FAIL: orvel prove under ulimit -v 500000: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$status" "$(cat "$tmp/out")" "$(tail -n 5 "$tmp/err")"
    fail=1
  fi
fi
# On a terminal, a search shows a progress line every 2 s: an endless one is stopped once it has.
: >"$tmp/tty"
(ulimit -v "$vcap"; exec timeout 120 script -qec "\"$orvel\" prove \"$root/tests/fixtures/tools/endless.lorx\" --threads=1" /dev/null) \
  >"$tmp/tty" 2>&1 &
job=$!
progress='^every_step_started \(all-traces\): [0-9,]+ steps, depth [0-9]+, [0-9]+ open, [0-9]+ s, [0-9.]+ [KMG]B'
i=0
until tr '\r' '\n' <"$tmp/tty" | grep -qE "$progress" || [ $i -ge 500 ]; do
  sleep 0.2
  i=$((i + 1))
done
kill "$job" 2>/dev/null
wait "$job"
if ! tr '\r' '\n' <"$tmp/tty" | grep -qE "$progress"; then
  printf 'FAIL: orvel prove on a terminal: no progress line within 100 s\n--- terminal:\n%s\n' "$(cat "$tmp/tty")"
  fail=1
fi

# A state that the default ranking leaves for last while each session opens another: the xor
# theory's lemma asks for the ranking that solves premise goals first and is verified; the
# multiset counter's search is endless under every ranking and ends at its bound. The xor case is a
# verdict of the ranking, checked by the optimised tree: under the address sanitizer its sixteen
# steps take some 20 s.
rankings=multiset
[ "$vcap" = unlimited ] || rankings="xor multiset"
for ranking in $rankings; do
  case $ranking in
  xor) file=xor_session_loop.lorx opts= want="executable (exists-trace): verified" ;;
  *) file=multiset_counter.lorx opts=--bound=4 want="executable (exists-trace): analysis incomplete" ;;
  esac
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 120 "$orvel" prove "$root/tests/fixtures/tools/$file" $opts --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "$want" ]; then
    printf 'FAIL: orvel prove %s %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$file" "$opts" "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

# A key kept only in a looping state: the adversary's own draw of it is ruled out without unfolding
# the state back to its registration, so secrecy is verified at once; the variant that sends the
# key out is still falsified.
for flags in "" "-D LEAK"; do
  case $flags in
  "") want="key_secret (all-traces): verified" ;;
  *) want="key_secret (all-traces): falsified - found trace" ;;
  esac
  # shellcheck disable=SC2086
  (ulimit -v "$vcap"; timeout 60 "$orvel" prove "$root/tests/fixtures/tools/state_carried_key.lorx" $flags --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9]* steps*)$//' "$tmp/out")" != "$want" ]; then
    printf 'FAIL: orvel prove state_carried_key.lorx %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$flags" "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

# The open-chains stop is followed by what it cost: the partial deconstructions it left, or none.
stop='[Open Chains] Too many chain constraints, stopping precomputation. Open Chains limits (can be changed with -c=): '
for run in "tests/fixtures/tools/state_carried_key.lorx 0 key_secret" "examples/realistic/xor_nat_resync.lorx 1 done"; do
  # shellcheck disable=SC2086
  set -- $run
  case $2 in
  0) want="${stop}0
[Open Chains] The stop left 2 partial deconstructions; a larger -c= lets precomputation solve more of them.
Raw sources: 3 cases, 2 partial deconstructions left" ;;
  *) want="${stop}1
[Open Chains] The stop left no partial deconstructions: the sources are complete, and a larger -c= would not change that.
Raw sources: 10 cases, deconstructions complete" ;;
  esac
  got=$(cd "$root" && (ulimit -v "$vcap"; timeout 60 "$orvel" prove "$1" -c="$2" --lemma "$3" --bound=1 --summary 2>&1) |
    grep -E '^\[Open Chains\]|^Raw sources')
  if [ "$got" != "$want" ]; then
    printf 'FAIL: orvel prove %s -c=%s: the open-chains lines\n--- got:\n%s\n--- want:\n%s\n' "$1" "$2" "$got" "$want"
    fail=1
  fi
done
set --

# ---- render ----
# The system of a proof step as dot, which Graphviz draws, or as JSON; the attack on a two-role
# theory shows one cluster per role and the abbreviated message in the legend.
roles=$root/tests/fixtures/graph/two_roles.lorx
attack=nonce_secrecy/Register_pk/Resp_echo/Init_send/n
all="--level SL0 --clustering --no-abbreviate --no-compress --show-auto-source --full-nodes"
for opts in "" "$all"; do
  for step in nonce_secrecy $attack; do
    # shellcheck disable=SC2086
    { "$orvel" prove "$roles" --render "$step" $opts 2>"$tmp/err"; echo $? >"$tmp/status"; } | tee "$tmp/out.dot" |
      dot -Tsvg >/dev/null 2>"$tmp/doterr"
    dstatus=$?
    if [ "$(cat "$tmp/status")" != 0 ] || [ "$dstatus" != 0 ] || [ "$(head -n 1 "$tmp/out.dot")" != "digraph {" ]; then
      printf 'FAIL: orvel prove --render %s %s | dot -Tsvg: status %s, dot %s\n--- dot:\n%s\n--- standard error:\n%s\n' \
        "$step" "$opts" "$(cat "$tmp/status")" "$dstatus" "$(cat "$tmp/doterr")" "$(cat "$tmp/err")"
      fail=1
    fi
  done
done
"$orvel" prove "$roles" --render $attack 2>/dev/null >"$tmp/out.dot"
for want in 'subgraph "cluster_Initiator_Session_1"' 'subgraph "cluster_Responder_Session_1"' 'Out(AE1)' '>AE1<'; do
  if ! grep -qF "$want" "$tmp/out.dot"; then
    printf 'FAIL: orvel prove --render %s: no %s in\n%s\n' "$attack" "$want" "$(cat "$tmp/out.dot")"
    fail=1
  fi
done

# JSON: on standard output with a line end, or into --output as exactly the document's bytes,
# labelled with the step.
"$orvel" prove "$roles" --render $attack --format json --output "$tmp/attack.json" 2>"$tmp/err" >"$tmp/out"
status=$?
"$orvel" prove "$roles" --render $attack --format json 2>/dev/null >"$tmp/stdout.json"
if [ "$status" != 0 ] || [ -s "$tmp/out" ] || ! grep -qF "\"jgLabel\": \"$attack\"" "$tmp/attack.json" ||
   [ "$(tail -c 1 "$tmp/attack.json")" != "}" ] || [ "$(cat "$tmp/attack.json")" != "$(cat "$tmp/stdout.json")" ] ||
   [ "$(tail -c 1 "$tmp/stdout.json" | od -An -c | tr -d ' ')" != '\n' ]; then
  printf 'FAIL: orvel prove --render %s --format json --output: status %s\n--- file:\n%.400s\n--- standard error:\n%s\n' \
    "$attack" "$status" "$(cat "$tmp/attack.json")" "$(cat "$tmp/err")"
  fail=1
fi
# The falsified lemma alone: the solved system of its attack, labelled with the path to it.
compact=$("$orvel" prove "$roles" --render nonce_secrecy --format json-compact 2>/dev/null)
case $compact in
'{"graphs":[{"jgDirected":true,"jgType":"Orvel prover constraint system","jgLabel":"nonce_secrecy/'*'","jgNodes":[{'*) ;;
*)
  printf 'FAIL: orvel prove --render nonce_secrecy --format json-compact:\n%s\n' "$compact"
  fail=1
  ;;
esac

# Closed with --auto-sources, the responder's rule carries the AUTO_ actions of the automatic
# sources lemma: the attack is drawn without them, and with them under --show-auto-source.
for format in dot json; do
  "$orvel" prove "$roles" --auto-sources --render nonce_secrecy --format $format >"$tmp/hidden" 2>"$tmp/err"
  hstatus=$?
  "$orvel" prove "$roles" --auto-sources --render nonce_secrecy --format $format --show-auto-source >"$tmp/shown" 2>>"$tmp/err"
  sstatus=$?
  if [ "$hstatus" != 0 ] || [ "$sstatus" != 0 ] || grep -q AUTO_ "$tmp/hidden" || ! grep -q 'Echoed' "$tmp/hidden" ||
     ! grep -q AUTO_ "$tmp/shown" || { [ $format = dot ] && ! dot -Tsvg "$tmp/shown" >/dev/null 2>&1; }; then
    printf 'FAIL: orvel prove --auto-sources --render nonce_secrecy --format %s: AUTO_ actions shown by default or hidden by --show-auto-source (status %s, %s)\n--- standard error:\n%s\n' \
      "$format" "$hstatus" "$sstatus" "$(cat "$tmp/err")"
    fail=1
  fi
done

# An unknown lemma fails before any work, an unknown case after proving; both name it.
expect 1 "orvel: --render: the theory has no lemma \`nosuch'" prove "$roles" --render nosuch/Register_pk
for step in nonce_secrecy/Nope nonce_secrecy/Register_pk/Nope; do
  "$orvel" prove "$roles" --render $step >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 1 ] || [ -s "$tmp/out" ] || [ "$(tail -n 1 "$tmp/err")" != "orvel: --render: the proof step \`${step%/Nope}' has no case \`Nope'" ]; then
    printf 'FAIL: orvel prove --render %s: status %s\n--- standard error:\n%s\n' "$step" "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done
# A written case that replaying does not meet holds no system.
sed 's/^end$//' "$roles" >"$tmp/written.lorx"
cat >>"$tmp/written.lorx" <<'EOF'
lemma written:
  "All A B n #i. Sent(A, B, n) @ #i ==> not (Ex #j. K(n) @ #j)"
simplify
solve( !Pk($B, pkB) ▶₁ #i )
  case Nowhere
  sorry
qed
qed

end
EOF
"$orvel" prove "$tmp/written.lorx" --lemma nonce_secrecy --render written/Nowhere >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] ||
   [ "$(tail -n 1 "$tmp/err")" != "orvel: --render: the proof step \`written/Nowhere' holds no constraint system" ]; then
  printf 'FAIL: orvel prove --render written/Nowhere: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
# A stored proof that no longer replays (its case was renamed): one line names the lemma and the
# first step that failed, and whether the lemma is proved again or, not chosen, kept as it is.
stale=$root/tests/fixtures/tools/stale_proof.lorx
for pick in "proved again|" "kept as sorry|--lemma sent"; do
  # shellcheck disable=SC2086
  "$orvel" prove "$stale" ${pick#*|} --summary >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] ||
     [ "$(grep '^lemma secrecy: ' "$tmp/err")" != "lemma secrecy: stored proof does not replay at Send_old: SOLVED // trace found; ${pick%|*}" ]; then
    printf 'FAIL: orvel prove %s %s: status %s\n--- standard error:\n%s\n' "$stale" "${pick#*|}" "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done
# Drawing options without --render, or with a bad value, are a bad command line.
for args in "--level SL2" "--render x --level sl2" "--render x --format svg" "--render" "--full-nodes"; do
  expect_usage "prove $roles $args"
done

# Ctrl-C: SIGINT to orvel's process group, as a terminal sends it, in the middle of an endless
# proof search: status 130, "orvel: interrupted", the theory as far as it was proved on standard
# output, its Maude gone (neither running nor a zombie), and the --output file as it was, with no
# temporary file left beside it.
if command -v setsid >/dev/null 2>&1; then
  printf 'before\n' >"$tmp/kept.lorx"
  # orvel leads a process group of its own, as a terminal's foreground job does; setsid forks
  # when it must, and -w hands back orvel's status.
  setsid -w "$orvel" prove "$root/tests/fixtures/tools/endless.lorx" --output "$tmp/kept.lorx" >"$tmp/found" 2>"$tmp/err" &
  job=$!
  pid=
  maude=
  i=0
  while [ -z "$maude" ] && [ $i -lt 300 ]; do
    if [ -z "$pid" ]; then
      case $(cat /proc/"$job"/comm 2>/dev/null) in
      orvel) pid=$job ;;
      *) for c in $(cat /proc/"$job"/task/*/children 2>/dev/null); do pid=$c; done ;;
      esac
    fi
    for c in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
      case $(cat /proc/"$c"/comm 2>/dev/null) in maude*) maude=$c ;; esac
    done
    [ -z "$maude" ] && sleep 0.1
    i=$((i + 1))
  done
  i=0
  while ! grep -q '^closed in' "$tmp/err" && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  sleep 1  # well into the proof search
  [ -n "$pid" ] && kill -INT "-$pid"
  i=0
  while [ -n "$pid" ] && [ -e /proc/"$pid" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  if [ -n "$pid" ] && [ -e /proc/"$pid" ]; then  # never leave it searching
    kill -KILL "$pid" ${maude:+"$maude"}
  fi
  wait "$job"
  status=$?
  sleep 0.2
  if [ -z "$maude" ] || [ "$status" != 130 ] || ! grep -qx "orvel: interrupted" "$tmp/err" ||
     ! grep -qxF "/* every_step_started: analysis incomplete, interrupted */" "$tmp/found" ||
     [ -e /proc/"$maude" ] || [ "$(cat "$tmp/kept.lorx")" != before ] ||
     [ "$(ls -A "$tmp" | grep -c '^\.kept')" != 0 ]; then
    printf 'FAIL: SIGINT during prove: status %s, Maude child %s%s, output now:\n%s\n--- standard error:\n%s\n' \
      "$status" "${maude:-never seen}" "$([ -n "$maude" ] && [ -e /proc/"$maude" ] && echo ' still there')" \
      "$(cat "$tmp/kept.lorx")" "$(cat "$tmp/err")"
    fail=1
  fi
fi

# ---- terms nested as deep as the reader accepts ----
# Rules whose terms nest 9,999 levels (fact arguments, applications of a user function and of a
# builtin, pairs) are proved on several worker threads, which walk the terms too: the run ends with
# a verdict, never with a crash.
# Under the address sanitizer every level costs many times as much (the sources' saturation walks
# the terms again and again: 250 levels 7 s, 500 levels 13 s, 2,500 levels near two minutes): a
# fortieth of the depth there, where what is checked is the walks' memory use; the stack's limit is
# checked at the full depth by the optimised tree.
deep_default=9999
[ "$vcap" = unlimited ] && deep_default=250
levels=${ORVEL_DEEP_LEVELS:-$deep_default}
awk -v n="$levels" 'function nest(open, mid, shut,   s, i) {
    s = ""; for (i = 0; i < n; i++) s = s open; s = s mid; for (i = 0; i < n; i++) s = s shut; return s
  }
  BEGIN {
    print "diduro deep\nbegin\nbuiltins: hashing\nfunctions: f/1\n"
    print "rule Deep:\n  [ Fr(~k), Fr(~m) ]\n  --[ Made(" nest("h(", "~k", ")") ") ]->"
    print "  [ St(" nest("f(", "~k", ")") "), Out(" nest("<~m, ", "~k", ">") ") ]\n"
    print "lemma made:\n  exists-trace\n  \"Ex x #i. Made(x) @ #i\"\n\nend"
  }' >"$tmp/deep.lorx"
pin=
if command -v taskset >/dev/null 2>&1 && [ "$(nproc)" -ge 4 ]; then pin="taskset -c 0-3"; fi
got=$($pin "$orvel" prove "$tmp/deep.lorx" --summary 2>&1)
status=$?
case $status:$got in
0:*"made (exists-trace): verified"*) ;;
*) printf 'FAIL: orvel prove of terms nested %s deep: status %s:\n%s\n' "$levels" "$status" "$(printf '%s' "$got" | head -c 2000)"
   fail=1 ;;
esac
# A lemma outside the guarded fragment with 50,000 disjuncts ends in the user's error, which quotes
# the first lines of the formula: the error path's memory grows with the formula (it once took
# more than 6 GB), so the run fits in 1 GB of address space. Under the address sanitizer no cap
# applies and a tenth of the disjuncts still shows whether the error quotes the whole formula.
wide=50000 wcap=1000000
[ "$vcap" = unlimited ] && wide=5000 wcap=unlimited
awk -v n="$wide" 'BEGIN {
    print "diduro wide\nbegin\nrule R: [ Fr(~k) ] --[ A(~k) ]-> [ Out(~k) ]\n"
    # printed piece by piece: appending to one string is quadratic in awk (some 40 s here)
    printf "lemma wide:\n  \"All x #i. A(x) @ #i"; for (i = 1; i < n; i++) printf " | A(x) @ #i"
    print "\"\n\nend"
  }' >"$tmp/wide.lorx"
(ulimit -v "$wcap"; timeout 120 "$orvel" prove "$tmp/wide.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ "$(wc -c <"$tmp/err")" -gt 20000 ] ||
   ! grep -qxF "$tmp/wide.lorx:6:4: lemma wide: universal quantifier without toplevel implication" "$tmp/err" ||
   [ "$(tail -n 1 "$tmp/err")" != '    ..."' ]; then
  printf 'FAIL: orvel prove of a non-guarded lemma of %s disjuncts: status %s\n--- standard error:\n%s\n' \
    "$wide" "$status" "$(head -c 3000 "$tmp/err")"
  fail=1
fi

# Maude's deadline counts its CPU time: a tiny one stops the closing with status 3 and names what
# the query served (some 13 s of Maude's CPU time for this fixture's Init_2).
dh=$root/tests/fixtures/tools/dh_variants.lorx
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$dh" --maude-timeout=0.5 --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 3 ] ||
   [ "$(tail -n 1 "$tmp/err")" != "orvel: Maude did not finish computing the variants of rule Init_2 within 0.5 s of CPU (--maude-timeout)" ]; then
  printf 'FAIL: orvel prove --maude-timeout=0.5: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
# A deadline of 8 s holds while Maude stands stopped for 10 s in the middle of a query (as a loaded
# machine would leave it waiting): about 2 s of Maude's CPU time for this fixture.
(ulimit -v "$vcap"; exec "$orvel" prove "$root/tests/fixtures/tools/dh_variants_short.lorx" --no-check \
  --maude-timeout=8 --summary) >"$tmp/out" 2>"$tmp/err" &
pid=$!
maude=
i=0
while [ -z "$maude" ] && [ -e /proc/"$pid" ] && [ $i -lt 600 ]; do
  for c in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    case $(cat /proc/"$c"/comm 2>/dev/null) in maude*) maude=$c ;; esac
  done
  [ -z "$maude" ] && sleep 0.05
  i=$((i + 1))
done
stopped=no
if [ -n "$maude" ] && kill -STOP "$maude" 2>/dev/null; then
  sleep 10
  # the run waited for Maude meanwhile (neither gone nor a zombie)
  case $(sed -n 's/^State:[[:space:]]*//p' /proc/"$pid"/status 2>/dev/null) in [RSD]*) stopped=yes ;; esac
  kill -CONT "$maude" 2>/dev/null
fi
wait "$pid"
status=$?
if [ "$stopped" != yes ] || [ "$status" != 0 ] || [ "$(cat "$tmp/out")" != "accept (exists-trace): verified (trace of 5 steps)" ]; then
  printf 'FAIL: orvel prove while Maude stood stopped: Maude child %s, stopped %s, status %s\n--- standard error:\n%s\n' \
    "${maude:-never seen}" "$stopped" "$status" "$(cat "$tmp/err")"
  fail=1
fi

# SIGHUP (the terminal closed) ends a run as SIGINT does: status 129, no temporary file left.
printf 'before\n' >"$tmp/hup.lorx"
(ulimit -v "$vcap"; exec "$orvel" prove "$root/tests/fixtures/tools/endless.lorx" --output "$tmp/hup.lorx") >/dev/null 2>"$tmp/err" &
job=$!
i=0
while ! grep -q '^closed in ' "$tmp/err" && [ $i -lt 300 ]; do
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5
kill -HUP "$job"
wait "$job"
status=$?
if [ "$status" != 129 ] || [ "$(cat "$tmp/hup.lorx")" != before ] || [ "$(ls -A "$tmp" | grep -c '^\.hup')" != 0 ]; then
  printf 'FAIL: SIGHUP during prove: status %s, files: %s\n--- standard error:\n%s\n' "$status" "$(ls -A "$tmp")" "$(cat "$tmp/err")"
  fail=1
fi

exit $fail
