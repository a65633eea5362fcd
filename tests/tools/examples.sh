#!/bin/sh
# Proves each example theory of examples/ and checks its verdicts (step counts masked), with the
# preprocessor flags that switch between the flawed and the mended variants; then checks that the
# theory printed with --output, proofs included, reads back and gives the same verdicts.
# Usage: examples.sh PATH-TO-ORVEL EXAMPLES-FOLDER
set -u
orvel=$1
examples=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mask() { sed 's/ of [0-9,]* steps*)/ of N steps)/'; }

# expect THEORY "FLAGS" EXPECTED-LINES
expect() {
  theory=$1
  flags=$2
  want=$3
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  got=$("$orvel" prove "$examples/$theory" $flags --summary 2>"$tmp/err")
  status=$?
  end=$(date +%s.%N)
  awk -v t="$theory $flags" -v s="$start" -v e="$end" 'BEGIN { printf "%s: %.2f s\n", t, e - s }'
  got=$(printf '%s\n' "$got" | mask)
  if [ "$status" != 0 ] || [ "$got" != "$want" ]; then
    printf 'FAIL: orvel prove %s %s --summary\n--- status %s\n--- got:\n%s\n--- want:\n%s\n--- standard error:\n' \
      "$theory" "$flags" "$status" "$got" "$want"
    cat "$tmp/err"
    fail=1
    return
  fi
  # The printed theory reads back, replays its proofs and proves to the same lines.
  # shellcheck disable=SC2086
  if ! "$orvel" prove "$examples/$theory" $flags --output "$tmp/printed.lorx" 2>"$tmp/err"; then
    printf 'FAIL: orvel prove %s %s --output\n' "$theory" "$flags"
    cat "$tmp/err"
    fail=1
    return
  fi
  # a diff theory is read back as one; its preprocessor flags are applied in the printed text
  mode=
  case " $flags " in *" --diff "*) mode=--diff ;; esac
  # shellcheck disable=SC2086
  again=$("$orvel" prove "$tmp/printed.lorx" $mode --summary 2>"$tmp/err" | mask)
  if [ "$again" != "$want" ]; then
    printf 'FAIL: %s %s printed and read back:\n%s\n--- standard error:\n' "$theory" "$flags" "$again"
    cat "$tmp/err"
    fail=1
  fi
}

expect challenge_response.lorx "" "executable (exists-trace): verified (trace of N steps)
initiator_agreement (all-traces): falsified - found trace (trace of N steps)"
expect challenge_response.lorx "-D FIXED" "executable (exists-trace): verified (trace of N steps)
initiator_agreement (all-traces): verified (proof of N steps)"

expect signed_dh.lorx "" "key_secrecy (all-traces): verified (proof of N steps)
executable (exists-trace): verified (trace of N steps)"

expect xor_pad.lorx "" "executable (exists-trace): verified (trace of N steps)
secrecy (all-traces): verified (proof of N steps)"
expect xor_pad.lorx "-D REUSE" "executable (exists-trace): verified (trace of N steps)
secrecy (all-traces): falsified - found trace (trace of N steps)"

expect unlinkable_tags.lorx "--diff" "LHS :  answered (exists-trace): verified (trace of N steps)
DiffLemma:  Observational_equivalence : falsified - found trace (trace of N steps)"
expect unlinkable_tags.lorx "--diff -D FIXED" "LHS :  answered (exists-trace): verified (trace of N steps)
DiffLemma:  Observational_equivalence : verified (proof of N steps)"

# The printed theory, proofs included, is the same on one thread as on four, with the default
# mixed search and the breadth-first one.
for run in "challenge_response.lorx" "challenge_response.lorx --stop-on-trace=bfs" "challenge_response.lorx -D FIXED" \
           "signed_dh.lorx" "xor_pad.lorx -D REUSE" "unlinkable_tags.lorx --diff"; do
  # shellcheck disable=SC2086
  set -- $run
  theory=$1
  shift
  one=$("$orvel" prove "$examples/$theory" "$@" --threads=1 2>"$tmp/err")
  s1=$?
  four=$("$orvel" prove "$examples/$theory" "$@" --threads=4 2>>"$tmp/err")
  s4=$?
  if [ "$s1" != 0 ] || [ "$s4" != 0 ] || [ "$one" != "$four" ]; then
    printf 'FAIL: orvel prove %s: --threads=1 and --threads=4 differ (status %s, %s)\n' "$run" "$s1" "$s4"
    printf '%s\n' "$one" >"$tmp/one"
    printf '%s\n' "$four" >"$tmp/four"
    diff "$tmp/one" "$tmp/four" | head -20
    cat "$tmp/err"
    fail=1
  fi
done

exit $fail
