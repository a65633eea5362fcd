#!/bin/sh
# Modelling mistakes, as a new user makes them: each fixture ends in a user's error (status 1,
# the first line of the message pinned) or in verdicts with a warning (status 0, a line of the
# warning pinned, and the run's final WARNING line), never in an internal error (status 4).
# Usage: mistakes.sh PATH-TO-ORVEL MISTAKES-FOLDER
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
dir=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

final="WARNING: [0-9]+ wellformedness check\(s\) failed( and [0-9]+ verdict\(s\) rest on lemmas that are not proven or on actions no rule has)?; the verdicts above may be wrong \(see the report( and the notes)? above\)"

# FIXTURE|STATUS|THE FIRST LINE OF THE MESSAGE ON STANDARD ERROR (after the wellformedness report, which
# may say more of the same fault)|WHERE THE REPORT NAMES THE ITEM, WITH ITS LINE (part of a line)
while IFS='|' read -r fixture want_status want_line want_place; do
  [ -z "$fixture" ] && continue
  path=$dir/$fixture
  [ "$fixture" = . ] && path=$dir
  (ulimit -v "$vcap"; timeout 60 "$orvel" prove "$path" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  want_line=$(printf '%s' "$want_line" | sed "s|DIR|$dir|g")
  want_place=$(printf '%s' "$want_place" | sed "s|DIR|$dir|g")
  ok=yes
  [ "$status" = "$want_status" ] || ok=no
  grep -qxF -- "$want_line" "$tmp/err" || ok=no
  if [ -n "$want_place" ]; then
    grep -qF -- "$want_place" "$tmp/err" || ok=no
    want_line="$want_line
and a line with: $want_place"
  fi
  if [ "$want_status" = 0 ]; then
    tail -n 1 "$tmp/err" | grep -qxE "$final" || ok=no
  fi
  if [ "$ok" != yes ]; then
    printf 'FAIL: orvel prove %s: status %s, want %s with the line\n%s\n--- standard error:\n%s\n' \
      "$fixture" "$status" "$want_status" "$want_line" "$(cat "$tmp/err")"
    fail=1
  fi
done <<'TABLE'
two_arities.lorx|0|Fact arity issues|1. DIR/two_arities.lorx:3:1: Rule `Start', arity 1
misspelt_action.lorx|0|Inexistent lemma actions|  DIR/misspelt_action.lorx:4:1: Lemma `secret' references action
never_fires.lorx|0|Rules that can never fire|  1. DIR/never_fires.lorx:4:1: in rule "Use": the premise
right_only_variable.lorx|0|Unbound variables|  DIR/right_only_variable.lorx:3:1: rule `Leak' has unbound variables:
reducible_formula.lorx|0|orvel: warning: DIR/reducible_formula.lorx:5:24: lemma helper: its formula applies `sdec', which an equation rewrites: a formula's terms may hold only symbols without equations, so the verdicts of this run may be wrong; write the term the equations leave|  DIR/reducible_formula.lorx:5:1: Lemma `helper' uses terms of the wrong form:
free_lemma_variable.lorx|1|DIR/free_lemma_variable.lorx:4:27: lemma sent: k is not quantified: every variable of a formula is bound by an All or an Ex|  DIR/free_lemma_variable.lorx:4:1: Lemma `sent' uses terms of the wrong form:
free_restriction_variables.lorx|1|DIR/free_restriction_variables.lorx:5:4: restriction equal: m and x are not quantified: every variable of a formula is bound by an All or an Ex
text_after_end.lorx|1|DIR/text_after_end.lorx:7:1: a lemma after the theory's `end' would not be read: the theory ends at its first `end' (move that `end' to the end of the file)
stray_text_after_end.lorx|0|orvel: warning: DIR/stray_text_after_end.lorx:7:1: text after the theory's `end' is not read
non_guarded.lorx|1|DIR/non_guarded.lorx:4:21: lemma always_sent: universal quantifier without toplevel implication|  DIR/non_guarded.lorx:4:1: Lemma `always_sent' cannot be converted to a guarded formula:
missing_hash.lorx|1|DIR/missing_hash.lorx:4:16: lemma secret: the time point i is not quantified: the quantifier binds a message i (write #i there)
missing_hash_restriction.lorx|1|DIR/missing_hash_restriction.lorx:5:4: restriction once: the time points i and j are not quantified: the quantifier binds messages i and j (write #i and #j there)|  DIR/missing_hash_restriction.lorx:4:1: Restriction `once' uses terms of the wrong form: `Free #i',
non_guarded_restrict.lorx|1|DIR/non_guarded_restrict.lorx:3:47: restriction Restr_Send_1: universal quantifier without toplevel implication|  DIR/non_guarded_restrict.lorx:3:47: Restriction `Restr_Send_1' cannot be converted to a guarded formula:
nat_sum_under_xor.lorx|1|DIR/nat_sum_under_xor.lorx:5:1: rule Send: n in term f(~k)⊕<~k, n%+%1> must be of sort nat (a natural-number sum below an operator with equations may hold natural numbers only)
undefined_macro.lorx|1|DIR/undefined_macro.lorx:5:49: unexpected "("
bad_include.lorx|1|DIR/bad_include.lorx:3:1: DIR/no_such_file.lorx: No such file or directory
wrong_arity.lorx|1|DIR/wrong_arity.lorx:4:49: operator `senc' has arity 2, but here it is used with arity 1
empty.lorx|1|DIR/empty.lorx:1:1: unexpected end of input
misspelt_keyword.lorx|1|DIR/misspelt_keyword.lorx:4:1: unknown keyword "rul": did you mean "rule"?
misspelt_quantifier.lorx|1|DIR/misspelt_quantifier.lorx:4:15: unknown trace quantifier "all-trace": did you mean "all-traces"?
lowercase_quantifier.lorx|1|DIR/lowercase_quantifier.lorx:4:16: unknown quantifier "all": did you mean "All"?
misspelt_builtin.lorx|1|DIR/misspelt_builtin.lorx:3:20: unknown builtin "symmetric-encyption": did you mean "symmetric-encryption"?
lemma_without_formula.lorx|1|DIR/lemma_without_formula.lorx:4:1: lemma secret has no formula: write it in double quotes after the colon, as in lemma secret: "All x #i. A(x) @ #i ==> ..."
duplicate_lemma.lorx|1|DIR/duplicate_lemma.lorx:5:1: duplicate lemma: sent
bad_equation.lorx|1|DIR/bad_equation.lorx:4:12: Not a correct equation: g(h(x)) --> y
equation_without_right_side.lorx|1|DIR/equation_without_right_side.lorx:4:21: the equation has no right side: a term follows its "="
missing_end.lorx|1|DIR/missing_end.lorx:5:1: missing "end": the theory's text ends here
open_comment.lorx|1|DIR/open_comment.lorx:4:1: comment not closed: no "*/" ends the "/*" here
directive_in_rule.lorx|1|DIR/directive_in_rule.lorx:5:1: preprocessor directive "#ifdef" inside an item: directives stand between items, and #ifdef ... #endif wraps whole items (write the item once in each branch)
.|1|orvel: DIR: not a regular file
TABLE

exit $fail
