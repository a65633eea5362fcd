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
(ulimit -v "$vcap"; timeout 300 "$orvel" prove "$root/tests/fixtures/theories/blind_signature.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(sed 's/ ([a-z ]*[0-9,]* steps*)$//' "$tmp/out")" != "unblinded (exists-trace): verified
no_forgery (all-traces): verified" ]; then
  printf 'FAIL: orvel prove blind_signature.lorx --summary: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
  fail=1
fi

exit $fail
