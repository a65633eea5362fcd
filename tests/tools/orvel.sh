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

exit $fail
