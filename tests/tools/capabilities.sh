#!/bin/sh
# Every capability of the intruder is reachable: each theory of the capabilities folder holds an
# exists-trace lemma `reach` that only a trace using one intruder rule (or one variant of an
# equational theory's rule) satisfies, and its negation `never` over all traces. The first must be
# verified, the second falsified with a trace. The time of each theory goes to the log.
# Usage: capabilities.sh PATH-TO-ORVEL CAPABILITIES-FOLDER
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
folder=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

want="reach (exists-trace): verified (trace of N steps)
never (all-traces): falsified - found trace (trace of N steps)"

for theory in "$folder"/*.lorx; do
  name=$(basename "$theory" .lorx)
  start=$(date +%s.%N)
  got=$( (ulimit -v "$vcap"; timeout 120 "$orvel" prove "$theory" --summary) 2>"$tmp/err")
  status=$?
  end=$(date +%s.%N)
  awk -v t="$name" -v s="$start" -v e="$end" 'BEGIN { printf "%s: %.2f s\n", t, e - s }'
  got=$(printf '%s\n' "$got" | sed 's/ of [0-9,]* steps*)/ of N steps)/')
  # A theory whose checks warn (a reducible symbol in a K atom) has that note on every verdict.
  expected=$want
  if grep -q '^WARNING: [0-9]* wellformedness check(s) failed' "$tmp/err"; then
    expected=$(printf '%s\n' "$want" | sed 's/ (trace of/, though the wellformedness checks failed (trace of/')
  fi
  if [ "$status" != 0 ] || [ "$got" != "$expected" ]; then
    printf 'FAIL: orvel prove %s --summary\n--- status %s\n--- got:\n%s\n--- standard error:\n' \
      "$name" "$status" "$got"
    tail -20 "$tmp/err"
    fail=1
  fi
done

exit $fail
