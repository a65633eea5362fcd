#!/bin/sh
# The front end's command line and exit statuses: the formula and term commands (exact output,
# positioned parse errors with status 1), the usage, bad command lines (status 2), unreadable
# theories and output, Maude that cannot be started, standard input, preprocessor flags and an
# oracle named on the command line. Usage: args.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"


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

# From another folder the oracle beside the theory is passed over, and the run says why before it
# fails on the folder's missing `oracle`.
rm -f "$tmp/oracle/asked"
got=$(cd "$tmp" && (ulimit -v "$vcap"; "$orvel" prove oracle/asked.lorx --heuristic=o --summary 2>&1))
status=$?
why="orvel: --heuristic: the oracle is oracle/oracle, not asked.oracle: a bare o takes NAME.oracle only from the working directory, which has no asked.oracle (run orvel from oracle to use oracle/asked.oracle)"
if [ "$status" != 3 ] || [ -e "$tmp/oracle/asked" ] || ! printf '%s\n' "$got" | grep -qxF -- "$why"; then
  printf 'FAIL: orvel prove --heuristic=o from another folder: status %s, want 3 with\n%s\n--- got:\n%s\n' \
    "$status" "$why" "$got"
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
want=$("$orvel" prove "$theory" --summary 2>/dev/null | sed 's/ ([a-z ]*[0-9,]* steps*)$//')
for how in stdin dashdash; do
  if [ $how = stdin ]; then
    got=$("$orvel" prove - --summary <"$theory" 2>"$tmp/err")
  else
    got=$(cd "$tmp" && "$orvel" prove --summary -- -theory.lorx 2>"$tmp/err")
  fi
  status=$?
  if [ "$status" != 0 ] || [ "$(printf '%s\n' "$got" | sed 's/ ([a-z ]*[0-9,]* steps*)$//')" != "$want" ]; then
    printf 'FAIL: orvel prove (%s): status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$how" "$status" "$got" "$(cat "$tmp/err")"
    fail=1
  fi
done

exit $fail
