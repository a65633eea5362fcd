#!/bin/sh
# The verdicts of model shapes whose searches take seconds in the optimised build: the flawed
# and the sound variant of a few diff models, and an equation outside the subterm-convergent
# class. The optimised tree runs them (label slow). Usage: models.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# Model shapes with flags (the flawed variant and the sound one where the search ends in seconds):
# a password guess that decrypts to a known tag, a board that tallies one ballot of each voter,
# a signed Diffie-Hellman key handed out beside its key confirmation, a decryption that
# reduces on one side only (not diff-equivalent, though no comparison tells
# the sides apart; its proof ends in the destructor's case), and blind-signed votes whose signed
# commitment is shown early or leaks with the request, or neither (the administrator signs what it
# received: the search ends once its request is settled before the chains from its output). The
# board that takes copies opens any ciphertext and shows its vote: it needs its sources lemma. The
# board that takes one more ballot ends where that ballot's vote is a public name, with its copy
# (attack) and under another voter's name (verified). The tag that answers a reader's nonce under
# its key ends once the key's goal, which closes the case, is solved before the chains taking the
# answer apart; without the tag's own nonce its sessions are linked.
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
            "signed_dh_confirm.lorx|-D NO_CONFIRM|Observational_equivalence : verified" \
            "tag_nonces.lorx||Observational_equivalence : verified" \
            "tag_nonces.lorx|-D NO_TAG_NONCE|Observational_equivalence : falsified - found trace"; do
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
  if [ "$status" != 0 ] || ! sed 's/ ([a-z ]*[0-9,]* steps*)$//' "$tmp/sum" | grep -qxF "$want" ||
     { [ "$file" = trial_decryption.lorx ] && ! grep -qxF '  case Rule_Destrd_pdec_0' "$tmp/out"; }; then
    printf 'FAIL: orvel prove --diff %s %s: status %s, want the line "%s"\n--- summary:\n%s\n--- standard error:\n%s\n' \
      "$file" "$flags" "$status" "$want" "$(cat "$tmp/sum")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done

# An equation outside the subterm-convergent class (unblinding a blind signature), declared
# convergent: read, closed, and used by the adversary, who unblinds a signature but forges none.
expect_summary "unblinded (exists-trace): verified
no_forgery (all-traces): verified" 300 "$root/tests/fixtures/theories/blind_signature.lorx"

# Key schedules of N parties, each raising what it receives to its own exponent; the last keeps
# 'g'^(x1*...*xN) (the dh family of the scaling generator). Their searches end by the cuts of
# fresh values sent only inside exponents: no knowledge goal of an exponent itself, nor of an
# exponentiation holding the last one, which goes into no conclusion. The flawed variants must
# stay falsified: the last exponent stored in a state fact that a reveal rule sends; a rule that
# sends whatever it likes (its conclusion's variable bound by no premise); the last party sending
# 'g'^~xN beside a rule that reads the exponent out of a received 'g'^y.
dh_chain() {  # N, then FLAW: keep, reveal, unbound or extract
  n=$1
  printf 'diduro dh_chain_%s\nbegin\nbuiltins: diffie-hellman\n' "$n"
  printf "rule P_1: [ Fr(~x1) ] --[ Step_1('g'^~x1) ]-> [ Out('g'^~x1) ]\n"
  k=2
  while [ "$k" -lt "$n" ]; do
    printf 'rule P_%s: [ In(X), Fr(~x%s) ] --[ Step_%s(X, X^~x%s) ]-> [ Out(X^~x%s) ]\n' "$k" "$k" "$k" "$k" "$k"
    k=$((k + 1))
  done
  case $2 in
  reveal)
    printf 'rule P_%s: [ In(X), Fr(~x%s) ] --[ Key(X, X^~x%s) ]-> [ !Exp(~x%s) ]\n' "$n" "$n" "$n" "$n"
    printf 'rule Reveal: [ !Exp(x) ] --> [ Out(x) ]\n' ;;
  extract)
    printf "rule P_%s: [ In(X), Fr(~x%s) ] --[ Key(X, X^~x%s) ]-> [ Out('g'^~x%s) ]\n" "$n" "$n" "$n" "$n"
    printf "rule Extract: [ In('g'^y) ] --> [ Out(y) ]\n" ;;
  *)
    printf 'rule P_%s: [ In(X), Fr(~x%s) ] --[ Key(X, X^~x%s) ]-> [ ]\n' "$n" "$n" "$n" ;;
  esac
  if [ "$2" = unbound ]; then printf 'rule Any: [ ] --> [ Out(y) ]\n'; fi
  vars="X1" guards="Step_1(X1) @ #t1" k=2
  while [ "$k" -lt "$n" ]; do
    vars="$vars X$k"
    guards="$guards & Step_$k(X$((k - 1)), X$k) @ #t$k"
    k=$((k + 1))
  done
  times=$(seq -s ' ' -f '#t%g' 1 "$n")
  printf 'lemma key_secrecy:\n  "All %s k %s. %s & Key(X%s, k) @ #t%s ==> not (Ex #j. K(k) @ #j)"\nend\n' \
    "$vars" "$times" "$guards" "$((n - 1))" "$n"
}
for case in "3 keep verified" "4 keep verified" "5 keep verified" "3 reveal falsified - found trace" \
            "5 reveal falsified - found trace" "3 unbound falsified - found trace" \
            "2 extract falsified - found trace"; do
  set -- $case
  n=$1 flaw=$2
  shift 2
  dh_chain "$n" "$flaw" >"$tmp/dh_$n-$flaw.lorx"
  expect_summary "key_secrecy (all-traces): $*" 120 "$tmp/dh_$n-$flaw.lorx" --no-check
done

# The responder of a pairing-based key agreement, five rules: its two rules' variants come group by
# group, so closing takes seconds, and the flawed key (no Diffie-Hellman term) is falsified.
for case in "-D NO_DH|falsified - found trace" "|verified"; do
  flags=${case%%|*}
  # shellcheck disable=SC2086
  expect_summary "master_forward_secrecy (all-traces): ${case#*|}" 120 "$root/tests/fixtures/tools/pairing_responder.lorx" $flags
done

exit $fail
