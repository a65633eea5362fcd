#!/bin/sh
# Searches that may not end: the hint after the precomputation report, a bound, the search
# deepening level by level, the progress line on a terminal, the goal rankings and the open-chains
# stop. Usage: search.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# Needham-Schroeder without a sources lemma: the hint after the precomputation report; a bound
# ends the search with bound leaves (7: the least that still finds the executable trace). Its
# memory limit is memory.sh's. With the memo cross-checks of a debug build (see lib.sh).
nspk=$root/tests/fixtures/tools/nspk_no_sources.lorx
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$nspk" --bound=7 --summary --debug-checks) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] ||
   ! grep -qE '^[0-9]+ partial deconstructions left: the proof search may not terminate. Add a \[sources\] lemma, or try --auto-sources or --heuristic=S.$' "$tmp/err" ||
   [ "$(summary)" != "nonce_secrecy (all-traces): analysis incomplete
executable (exists-trace): verified" ]; then
  printf 'FAIL: orvel prove --bound=7 on NSPK: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
  fail=1
fi
# A trace in a late case below wide cases without end: the default search's level search deepens a
# level at a time, so it finds the newcomer's executable trace (eleven steps) and the copied
# ballot's attack (twelve) in seconds, where a limit that jumps from 8 to 16 grew the earlier cases
# for minutes; its dives into those cases cost more turns the deeper they go. They are verdicts of
# the search, whose code the suites' tests walk under the sanitizers, where each run took some 20 s:
# the optimised tree runs them.
runs=
[ "$vcap" = unlimited ] || runs="nspk_newcomer.lorx --lemma executable
ballot_board.lorx --diff --lemma Observational_equivalence"
IFS='
'
for run in $runs; do
  IFS=' 	
'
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
  if [ "$status" != 0 ] || ! summary | grep -qxF "$want"; then
    printf 'FAIL: orvel prove %s: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$run" "$status" "$(cat "$tmp/out")" "$(tail -20 "$tmp/err")"
    fail=1
  fi
done
IFS=' 	
'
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
# steps take some 20 s. So is the trace in which the adversary xors two answers of one session
# rule: each answer's mask is taken off an answer already in the trace, so a trace comes within
# 30 steps (1.3 s on one core); when each mask opened a session of its own, the search cut there
# ended incomplete after 3,447 steps, and its first trace took 36 steps and 42 s.
rankings=multiset
[ "$vcap" = unlimited ] || rankings="xor two_answers multiset"
for ranking in $rankings; do
  case $ranking in
  xor) file=xor_session_loop.lorx opts= want="executable (exists-trace): verified" ;;
  two_answers) file=xor_two_answers.lorx opts="--threads=1 --bound=30" want="two_answers (exists-trace): verified" ;;
  *) file=multiset_counter.lorx opts=--bound=4 want="executable (exists-trace): analysis incomplete" ;;
  esac
  # shellcheck disable=SC2086
  expect_summary "$want" 120 "$root/tests/fixtures/tools/$file" $opts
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
  expect_summary "$want" 60 "$root/tests/fixtures/tools/state_carried_key.lorx" $flags
done

# A check by an Eq restriction on a value a rule unmasks by xor is named in the progress line,
# beside the looping state once it is unfolded, and stays named once a case met it. On a terminal
# the line is rewritten every 2 s (elsewhere it comes after 5 s and 35 s), so the run is watched
# through a pseudo-terminal for a few seconds. The optimised tree checks it: under the address
# sanitizer the first line may come before any case reached such a node.
if [ "$vcap" != unlimited ] && command -v script >/dev/null 2>&1; then
  (ulimit -v "$vcap"; timeout -s INT 7 script -qfec "'$orvel' prove '$root/tests/fixtures/tools/aka_xor_check.lorx' --threads=1 --summary" /dev/null) \
    </dev/null >"$tmp/err" 2>&1
  if ! tr '\r' '\n' <"$tmp/err" | sed 's/\x1b\[K//g' |
       grep -qaE '^executable \(exists-trace\): .*, xor-computed check (Eq|Less|NotLess) of (UE_accept|UE_resync|HN_resync) met [0-9]+ times?$'; then
    printf 'FAIL: orvel prove aka_xor_check.lorx: no progress line names the xor-computed check\n--- terminal:\n%s\n' \
      "$(tr '\r' '\n' <"$tmp/err" | grep -a '^executable' | tail -5)"
    fail=1
  fi
fi

# The open-chains stop is followed by what it cost: the partial deconstructions it left, or none.
# Stopped at once, the key-carrying model leaves one: of the two chains from its hashed output
# h(<~k, y>), the destruction rules (none takes a hash apart) refute one without precomputation.
stop='[Open Chains] Too many chain constraints, stopping precomputation. Open Chains limits (can be changed with -c=): '
for run in "tests/fixtures/tools/state_carried_key.lorx 0 key_secret" "examples/realistic/xor_nat_resync.lorx 1 done"; do
  # shellcheck disable=SC2086
  set -- $run
  case $2 in
  0) want="${stop}0
[Open Chains] The stop left 1 partial deconstructions; a larger -c= lets precomputation solve more of them.
Raw sources: 3 cases, 1 partial deconstructions left" ;;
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

exit $fail
