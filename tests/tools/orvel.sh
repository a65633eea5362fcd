#!/bin/sh
# The example front end on a few lemma formulas and terms: exact output, and a positioned parse
# error with status 1 on malformed input. Usage: orvel.sh PATH-TO-ORVEL
set -u
orvel=$1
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

expect 1 '"<argument>" (line 1, column 25):
unexpected end of input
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
expect 1 "\"<argument>\" (line 1, column 2):
unexpected '('
expecting letter or digit, \"_\", \".\" or end of input
unknown function symbol \`h'" term 'h(a)'
expect 1 "\"<argument>\" (line 1, column 5):
unexpected '('
expecting letter or digit, \"_\", \".\" or end of input
function symbol \`pair' has arity 2" term 'pair(a)'

# Nesting past the limit is a parse error at the construct that passes it, in one argument.
deep=$(awk 'BEGIN { for (i = 0; i < 30000; i++) printf "h(" }')
expect 1 '"<argument>" (line 1, column 20001):
nesting deeper than 10000 levels' term --builtins hashing "$deep"

usage='usage: orvel term TEXT [--builtins a,b,...]
       orvel formula TEXT [--builtins a,b,...]
       orvel example [--maude PATH]
       orvel --help | --version
TEXT - reads standard input.'
expect 2 "$usage"
expect 2 "$usage" prove 'x'
expect 2 "$usage" example --maud maude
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

# "-" reads standard input: a term of 1 MB, which no single argument can hold.
name=$(awk 'BEGIN { for (i = 0; i < 1048576; i++) printf "a" }')
got=$(printf "'%s'" "$name" | "$orvel" term - 2>&1)
if [ "$?" != 0 ] || [ "$got" != "'$name'" ]; then
  printf 'FAIL: orvel term - with a 1 MB name: %.200s\n' "$got"
  fail=1
fi

# The built-in example closed with Maude and proved: the report and the verdicts on standard
# output (the saturation steps go to standard error).
got=$("$orvel" example 2>/dev/null)
status=$?
want='Multiset rewriting rules and restrictions: 6
Raw sources: 4 cases, deconstructions complete
Refined sources: 4 cases, deconstructions complete

session_key_secrecy (all-traces): verified (5 steps)
session_key_secrecy_no_reveal (all-traces): falsified - found trace (5 steps)
executable (exists-trace): verified (5 steps)'
if [ "$status" != 0 ] || [ "$got" != "$want" ]; then
  printf 'FAIL: orvel example: status %s, standard output:\n%s\n' "$status" "$got"
  fail=1
fi
expect 3 'orvel: /nonexistent/maude "-no-tecla" "-no-banner" "-no-advise" "-no-wrap" "-no-ansi-color" "-interactive": could not be started: No such file or directory' \
  example --maude /nonexistent/maude

# Output that cannot be written is a failure.
if [ -w /dev/full ]; then
  msg=$("$orvel" formula 'All x #i. K(x) @ #i ==> F' 2>&1 >/dev/full)
  status=$?
  if [ "$status" != 1 ] || [ "$msg" != "orvel: cannot write the output: No space left on device" ]; then
    printf 'FAIL: orvel formula > /dev/full: status %s, standard error:\n%s\n' "$status" "$msg"
    fail=1
  fi
fi

exit $fail
