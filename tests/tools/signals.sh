#!/bin/sh
# Signals and deadlines during a run: SIGINT and SIGHUP end it with 128 + the signal and leave
# the --output file as it was, Maude's deadline counts its CPU time, not the time it stood
# stopped. Usage: signals.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# Ctrl-C: SIGINT to orvel's process group, as a terminal sends it, in the middle of an endless
# proof search: status 130, "orvel: interrupted", the theory as far as it was proved on standard
# output, its Maude gone (neither running nor a zombie), and the --output file as it was, with no
# temporary file left beside it.
if command -v setsid >/dev/null 2>&1; then
  printf 'before\n' >"$tmp/kept.lorx"
  # orvel leads a process group of its own, as a terminal's foreground job does; setsid forks
  # when it must, and -w hands back orvel's status.
  setsid -w "$orvel" prove "$root/tests/fixtures/tools/endless.lorx" --output "$tmp/kept.lorx" >"$tmp/found" 2>"$tmp/err" &
  job=$!
  pid=
  maude=
  i=0
  while [ -z "$maude" ] && [ $i -lt 300 ]; do
    if [ -z "$pid" ]; then
      case $(cat /proc/"$job"/comm 2>/dev/null) in
      orvel) pid=$job ;;
      setsid) pid=$(children_of "$job" orvel) ;;
      esac
    fi
    [ -n "$pid" ] && maude=$(children_of "$pid" 'maude*')
    [ -z "$maude" ] && sleep 0.1
    i=$((i + 1))
  done
  i=0
  while ! grep -q '^closed in' "$tmp/err" && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  sleep 1  # well into the proof search
  # The background job is orvel itself when setsid need not fork: never leave it unsignalled.
  [ "$(cat /proc/"$job"/comm 2>/dev/null)" = orvel ] && pid=$job
  [ -n "$pid" ] || pid=$job
  kill -INT "-$pid" 2>/dev/null || kill -INT "$pid"
  i=0
  while [ -n "$pid" ] && [ -e /proc/"$pid" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  if [ -e /proc/"$pid" ] || [ -e /proc/"$job" ]; then  # never leave it searching
    kill -KILL "$pid" "$job" ${maude:+"$maude"} 2>/dev/null
  fi
  wait "$job"
  status=$?
  sleep 0.2
  if [ -z "$maude" ] || [ "$status" != 130 ] || ! grep -qx "orvel: interrupted" "$tmp/err" ||
     ! grep -qxF "/* every_step_started: analysis incomplete, interrupted */" "$tmp/found" ||
     [ -e /proc/"$maude" ] || [ "$(cat "$tmp/kept.lorx")" != before ] ||
     [ "$(ls -A "$tmp" | grep -c '^\.kept')" != 0 ]; then
    printf 'FAIL: SIGINT during prove: status %s, Maude child %s%s, output now:\n%s\n--- standard error:\n%s\n' \
      "$status" "${maude:-never seen}" "$([ -n "$maude" ] && [ -e /proc/"$maude" ] && echo ' still there')" \
      "$(cat "$tmp/kept.lorx")" "$(cat "$tmp/err")"
    fail=1
  fi
fi

# Maude's deadline counts its CPU time: a tiny one stops the closing with status 3 and names what
# the query served (some 13 s of Maude's CPU time for this fixture's Init_2).
dh=$root/tests/fixtures/tools/dh_variants.lorx
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$dh" --maude-timeout=0.5 --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 3 ] ||
   [ "$(tail -n 1 "$tmp/err")" != "orvel: Maude did not finish computing the variants of rule Init_2 within 0.5 s of CPU (--maude-timeout)" ]; then
  printf 'FAIL: orvel prove --maude-timeout=0.5: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
# A deadline of 8 s holds while Maude stands stopped for 10 s in the middle of a query (as a loaded
# machine would leave it waiting): about 2 s of Maude's CPU time for this fixture.
(ulimit -v "$vcap"; exec "$orvel" prove "$root/tests/fixtures/tools/dh_variants_short.lorx" --no-check \
  --maude-timeout=8 --summary) >"$tmp/out" 2>"$tmp/err" &
pid=$!
maude=
i=0
while [ -z "$maude" ] && [ -e /proc/"$pid" ] && [ $i -lt 600 ]; do
  maude=$(children_of "$pid" 'maude*')
  [ -z "$maude" ] && sleep 0.05
  i=$((i + 1))
done
stopped=no
if [ -n "$maude" ] && kill -STOP "$maude" 2>/dev/null; then
  sleep 10
  # the run waited for Maude meanwhile (neither gone nor a zombie)
  case $(sed -n 's/^State:[[:space:]]*//p' /proc/"$pid"/status 2>/dev/null) in [RSD]*) stopped=yes ;; esac
  kill -CONT "$maude" 2>/dev/null
fi
wait "$pid"
status=$?
if [ "$stopped" != yes ] || [ "$status" != 0 ] || [ "$(cat "$tmp/out")" != "accept (exists-trace): verified (trace of 5 steps)" ]; then
  printf 'FAIL: orvel prove while Maude stood stopped: Maude child %s, stopped %s, status %s\n--- standard error:\n%s\n' \
    "${maude:-never seen}" "$stopped" "$status" "$(cat "$tmp/err")"
  fail=1
fi

# SIGHUP (the terminal closed) ends a run as SIGINT does: status 129, no temporary file left.
printf 'before\n' >"$tmp/hup.lorx"
: >"$tmp/err"  # the last run's "closed in" would be read before this run opens the file
(ulimit -v "$vcap"; exec "$orvel" prove "$root/tests/fixtures/tools/endless.lorx" --output "$tmp/hup.lorx") >/dev/null 2>"$tmp/err" &
job=$!
i=0
while ! grep -q '^closed in ' "$tmp/err" && [ $i -lt 300 ]; do
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5
kill -HUP "$job"
wait "$job"
status=$?
if [ "$status" != 129 ] || [ "$(cat "$tmp/hup.lorx")" != before ] || [ "$(ls -A "$tmp" | grep -c '^\.hup')" != 0 ]; then
  printf 'FAIL: SIGHUP during prove: status %s, files: %s\n--- standard error:\n%s\n' "$status" "$(ls -A "$tmp")" "$(cat "$tmp/err")"
  fail=1
fi

exit $fail
