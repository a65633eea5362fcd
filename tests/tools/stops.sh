#!/bin/sh
# Stop signals never lose what was found. Whatever the moment (closing, between the steps of a
# search, inside one step that takes minutes, during an oracle's call, while the output is printed)
# and however many stop signals come, the run prints every verdict it found and the lemma being
# proved as interrupted on standard output at once, leaves --output as it was, kills its children
# and ends with 128 + the first signal.
# Usage: stops.sh PATH-TO-ORVEL
set -u
orvel=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/vcap.sh"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

say_fail() {
  printf 'FAIL: %s\n' "$1"
  fail=1
}

# An oracle that never answers, waiting for a program it started; it leaves both process numbers
# behind.
cat >"$tmp/sleepy.oracle" <<'EOF'
#!/bin/sh
sleep 60 &
echo $! >"$(dirname "$0")/child.pid"
echo $$ >"$(dirname "$0")/oracle.pid"
wait
EOF
chmod +x "$tmp/sleepy.oracle"
printf '%s\n' 'diduro asking' 'begin' 'rule R: [ Fr(~k) ] --[ A(~k) ]-> [ Out(~k) ]' \
  'lemma made: exists-trace "Ex k #i. A(k) @ #i"' \
  'lemma asked [heuristic=o "sleepy.oracle"]: "All k #i. A(k) @ #i ==> not (Ex #j. K(k) @ #j)"' \
  'lemma after: exists-trace "Ex k #i. A(k) @ #i"' 'end' >"$tmp/asking.lorx"

now() { date +%s.%N; }

# Whether the process whose number the file holds still runs (a zombie has ended).
runs() {
  [ -s "$1" ] || return 1
  state=$(cut -d' ' -f3 /proc/"$(cat "$1")"/stat 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Starts orvel with the arguments, waits for the moment (a line of standard error matching a
# pattern, or the oracle's start), sends the signals 20 ms apart, and waits for the end. Sets
# $status, $took (seconds from the first signal to the end) and $got (standard output, without the
# counts of steps, which depend on the machine's threads).
stop_run() {
  moment=$1 signals=$2
  shift 2
  rm -f "$tmp/oracle.pid" "$tmp/child.pid"
  printf 'before\n' >"$tmp/kept"
  # Emptied here: the background job's own redirection may come after the first look at it.
  : >"$tmp/err"
  (ulimit -v "$vcap"; exec "$orvel" prove "$@") >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  i=0
  case $moment in
  oracle) while [ ! -s "$tmp/oracle.pid" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done ;;
  start) sleep 0.5 ;;
  *) while ! grep -q "$moment" "$tmp/err" && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
     sleep 1 ;;
  esac
  from=$(now)
  for s in $signals; do
    kill -"$s" "$pid" 2>/dev/null
    sleep 0.02
  done
  i=0
  while [ -e /proc/"$pid" ] && [ "$(cut -d' ' -f3 /proc/"$pid"/stat 2>/dev/null)" != Z ] && [ $i -lt 100 ]; do
    sleep 0.02
    i=$((i + 1))
  done
  to=$(now)
  [ $i -ge 100 ] && kill -KILL "$pid"
  wait "$pid"
  status=$?
  took=$(echo "$to $from" | awk '{ printf "%.2f", $1 - $2 }')
  case " $* " in
  *" --summary "*) got=$(sed 's/ ([a-z ]*[0-9,]* steps*)$//' "$tmp/out") ;;
  *) got=$(grep '^/\* ' "$tmp/out") ;;
  esac
}

# Each case: a label, the moment, the signals, the expected status, the expected standard output
# (the name of a variable: the summary's lines, or the printed theory's notes), the theory and its
# options.
long=$root/tests/fixtures/tools/long_step.lorx
endless=$root/tests/fixtures/tools/endless.lorx
in_long="shared (exists-trace): verified
executable (exists-trace): analysis incomplete (interrupted)
after (exists-trace): not done (interrupted)"
in_oracle="made (exists-trace): verified
asked (all-traces): analysis incomplete (interrupted)
after (exists-trace): not done (interrupted)"
endless_notes="/* every_step_started: analysis incomplete, interrupted */"
nothing=
while IFS='|' read -r label moment signals want expect file args; do
  eval "expect=\$$expect"
  # shellcheck disable=SC2086
  stop_run "$moment" "$signals" "$file" --output "$tmp/kept" $args
  printf 'stops: %s: status %s, %s s from the first signal to the end\n' "$label" "$status" "$took"
  if [ "$status" != "$want" ] || [ "$got" != "$expect" ] ||
     [ "$(cat "$tmp/kept")" != before ] || [ "$(ls -A "$tmp" | grep -c '^\.kept')" != 0 ] ||
     awk -v t="$took" 'BEGIN { exit !(t > 2) }' || ! grep -qx 'orvel: interrupted' "$tmp/err"; then
    say_fail "$label: status $status (want $want) after $took s, --output now $(cat "$tmp/kept"); standard output:
$got
--- wanted:
$expect
--- standard error:
$(tail -n 20 "$tmp/err")"
  fi
  for p in oracle child; do
    if runs "$tmp/$p.pid"; then
      say_fail "$label: the oracle's $p process is still running"
      kill -KILL "$(cat "$tmp/$p.pid")"
    fi
  done
done <<EOF
closing, SIGINT|start|INT|130|nothing|$root/tests/fixtures/tools/dh_variants.lorx|--summary
between steps, SIGTERM|^closed in|TERM|143|endless_notes|$endless|
inside one long step, SIGINT|^shared (exists-trace): verified|INT|130|in_long|$long|--summary
inside one long step, two SIGINTs|^shared (exists-trace): verified|INT INT|130|in_long|$long|--summary
inside one long step, two SIGTERMs|^shared (exists-trace): verified|TERM TERM|143|in_long|$long|--summary
inside one long step, a burst|^shared (exists-trace): verified|HUP INT TERM INT HUP TERM|129|in_long|$long|--summary
during an oracle call, SIGTERM|oracle|TERM|143|in_oracle|$tmp/asking.lorx|--summary
during an oracle call, a burst|oracle|INT TERM INT|130|in_oracle|$tmp/asking.lorx|--summary
EOF

# An oracle that passes its deadline ends the run with status 3 and one line naming it and the
# lemma; it is killed with the program it started.
rm -f "$tmp/oracle.pid" "$tmp/child.pid"
from=$(now)
(ulimit -v "$vcap"; exec "$orvel" prove "$tmp/asking.lorx" --summary --oracle-timeout=1) >"$tmp/out" 2>"$tmp/err"
status=$?
took=$(echo "$(now) $from" | awk '{ printf "%.2f", $1 - $2 }')
printf 'stops: an oracle past --oracle-timeout=1: status %s after %s s\n' "$status" "$took"
last=$(tail -n 1 "$tmp/err")
case $last in
"orvel: the oracle "*"/sleepy.oracle gave no answer within 1 s while proving lemma asked (--oracle-timeout)") ok=yes ;;
*) ok=no ;;
esac
if [ "$status" != 3 ] || [ "$ok" != yes ] || awk -v t="$took" 'BEGIN { exit !(t > 10) }' ||
   runs "$tmp/oracle.pid" || runs "$tmp/child.pid"; then
  say_fail "--oracle-timeout=1: status $status after $took s, oracle $(runs "$tmp/oracle.pid" && echo running), its child $(runs "$tmp/child.pid" && echo running); standard error:
$(tail -n 5 "$tmp/err")"
fi
# A SIGKILL leaves nothing to clean up for orvel: the kernel ends its oracle with it.
rm -f "$tmp/oracle.pid" "$tmp/child.pid"
(ulimit -v "$vcap"; exec "$orvel" prove "$tmp/asking.lorx" --summary) >"$tmp/out" 2>"$tmp/err" &
pid=$!
i=0
while [ ! -s "$tmp/oracle.pid" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
i=0
while runs "$tmp/oracle.pid" && [ $i -lt 50 ]; do sleep 0.02; i=$((i + 1)); done
if [ ! -s "$tmp/oracle.pid" ] || runs "$tmp/oracle.pid"; then
  say_fail "orvel killed with SIGKILL during an oracle call: the oracle $([ -s "$tmp/oracle.pid" ] && echo 'is still running' || echo 'never started')"
  runs "$tmp/oracle.pid" && kill -KILL "$(cat "$tmp/oracle.pid")"
fi
runs "$tmp/child.pid" && kill -KILL "$(cat "$tmp/child.pid")"

# The memory limit is looked at inside a step too: the long step ends when the resident size
# reaches --max-memory, well before it grows on, and the run goes on with the next lemma. Under
# the address sanitizer the allocator keeps the step's freed memory resident, so the next lemma
# starts over the limit and ends at once: there the first two verdicts are what is checked.
limit=300
(ulimit -v "$vcap"; exec "$orvel" prove "$long" --summary --max-memory=${limit}M) >"$tmp/out" 2>"$tmp/err" &
pid=$!
peak=0
while [ -e /proc/"$pid" ] && [ "$(cut -d' ' -f3 /proc/"$pid"/stat 2>/dev/null)" != Z ]; do
  kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' /proc/"$pid"/status 2>/dev/null)
  [ -n "$kb" ] && peak=$kb
  sleep 0.1
done
wait "$pid"
status=$?
got=$(sed 's/ ([a-z ]*[0-9,]* steps*)$//' "$tmp/out")
[ "$vcap" = unlimited ] && got=$(printf '%s\n' "$got" | sed '3s/analysis incomplete (memory limit)$/verified/')
printf 'stops: --max-memory=%sM inside one long step: status %s, peak %s MB\n' "$limit" "$status" $((peak / 1024))
if [ "$status" != 0 ] || [ "$peak" -ge $(((limit + 100) * 1024)) ] || [ "$got" != "shared (exists-trace): verified
executable (exists-trace): analysis incomplete (memory limit)
after (exists-trace): verified" ]; then
  say_fail "--max-memory=${limit}M inside one long step: status $status, peak $((peak / 1024)) MB; standard output:
$got
--- standard error:
$(tail -n 5 "$tmp/err")"
fi

# While the theory is printed: a printed theory larger than a pipe holds, on a pipe nobody reads
# until after the signal. The printing goes on to its end, once, and the run ends with the signal's
# status; nothing is printed twice.
# Long names rather than many rules or large messages: closing 320 short rules took 29 s under
# the sanitizers, and 80 rules that each sent a tuple of twelve 20 s (the tuple's deconstructions
# in the sources); 80 rules of long names sending one value take a second and print twice a pipe.
awk 'BEGIN {
    pad = "a_long_name"; for (j = 0; j < 6; j++) pad = pad "_" pad
    print "diduro wide_print\nbegin"
    for (i = 0; i < 80; i++)
      printf "rule Rule_with_%s_%d: [ Fr(~key) ] --[ Action_with_%s_%d(~key) ]-> [ Out(~key) ]\n", pad, i, pad, i
    printf "lemma made: exists-trace \"Ex k #i. Action_with_%s_0(k) @ #i\"\nend\n", pad
  }' >"$tmp/wide.lorx"
(ulimit -v "$vcap"; exec "$orvel" prove "$tmp/wide.lorx") >"$tmp/whole" 2>/dev/null
mkfifo "$tmp/fifo"
{ while [ ! -e "$tmp/go" ]; do sleep 0.05; done; cat; } <"$tmp/fifo" >"$tmp/printed" &
reader=$!
: >"$tmp/err"
(ulimit -v "$vcap"; exec "$orvel" prove "$tmp/wide.lorx") >"$tmp/fifo" 2>"$tmp/err" &
pid=$!
i=0
# Closing takes a tenth of a second optimised and some seconds under the sanitizers on a loaded
# machine: a signal sent before the verdict would test a stop while closing instead.
while ! grep -q '^made (exists-trace): verified' "$tmp/err" && [ $i -lt 1800 ]; do sleep 0.1; i=$((i + 1)); done
if ! grep -q '^made (exists-trace): verified' "$tmp/err"; then
  say_fail "while printing: no verdict within 180 s, so no printing to interrupt; standard error:
$(tail -n 5 "$tmp/err")"
fi
sleep 0.5
printing=$(grep -c '^finished in' "$tmp/err")
from=$(now)
kill -INT "$pid"
sleep 0.3
kill -TERM "$pid"
sleep 0.2
: >"$tmp/go"
wait "$pid"
status=$?
to=$(now)
wait "$reader"
took=$(echo "$to $from" | awk '{ printf "%.2f", $1 - $2 }')
printf 'stops: while printing, SIGINT then SIGTERM: status %s, %s s from the first signal to the end\n' "$status" "$took"
if [ "$printing" != 0 ] || [ "$status" != 130 ] || ! cmp -s "$tmp/whole" "$tmp/printed" || [ "$(wc -c <"$tmp/whole")" -lt 70000 ]; then
  say_fail "while printing: status $status, $(wc -c <"$tmp/printed") bytes printed of $(wc -c <"$tmp/whole")"
fi

exit $fail
