#!/bin/sh
# orvel prove's --output file and --render: what the output replaces or writes in place, the modes
# it keeps, the failures found before Maude starts, the signals that leave no temporary file, and
# the systems --render draws. Usage: output.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"
asan=
[ "$vcap" = unlimited ] && asan=1

say_fail() {
  printf 'FAIL: %s\n' "$*"
  fail=1
}

# No temporary file of --output left in the folder.
no_temp() {
  [ -z "$(ls -A "$1" | grep '\.orvel-')" ]
}

printf 'diduro small\nbegin\nrule R: [ Fr(~k) ] --[ A(~k) ]-> [ Out(~k) ]\nlemma made: exists-trace "Ex k #i. A(k) @ #i"\nend\n' >"$tmp/small.lorx"
want="made (exists-trace): verified"

# ---- what --output writes ----
# A symbolic link: its target is written and the link kept; a link to a file not yet there
# creates it.
out=$tmp/links
mkdir "$out"
printf 'old\n' >"$out/real"
ln -s real "$out/link"
ln -s new "$out/dangling"
"$orvel" prove "$tmp/small.lorx" --summary --output "$out/link" 2>/dev/null &&
  "$orvel" prove "$tmp/small.lorx" --summary --output "$out/dangling" 2>/dev/null
status=$?
if [ "$status" != 0 ] || [ ! -L "$out/link" ] || [ ! -L "$out/dangling" ] || [ "$(summary "$out/real")" != "$want" ] ||
   [ "$(summary "$out/new")" != "$want" ] || ! no_temp "$out"; then
  say_fail "--output onto symbolic links: status $status; $(ls -l "$out")"
fi

# A FIFO is written in place, for the reader at its other end.
if mkfifo "$tmp/fifo" 2>/dev/null; then
  cat "$tmp/fifo" >"$tmp/from_fifo" &
  reader=$!
  "$orvel" prove "$tmp/small.lorx" --summary --output "$tmp/fifo" 2>"$tmp/err"
  status=$?
  wait "$reader"
  if [ "$status" != 0 ] || [ ! -p "$tmp/fifo" ] || [ "$(summary "$tmp/from_fifo")" != "$want" ] || ! no_temp "$tmp"; then
    say_fail "--output onto a FIFO: status $status, read: $(cat "$tmp/from_fifo"); $(cat "$tmp/err")"
  fi
fi

# /dev/stdout, a link to the pipe here, is the pipe: written, never replaced.
got=$("$orvel" prove "$tmp/small.lorx" --summary --output /dev/stdout 2>/dev/null | sed 's/ ([a-z ]*[0-9,]* steps*)$//')
if [ "$got" != "$want" ] || [ ! -L /dev/stdout ]; then
  say_fail "--output /dev/stdout into a pipe: $got"
fi

# The replaced file keeps its mode; a new one gets 0666 less the umask. A --render ... --format
# json goes the same way.
out=$tmp/modes
mkdir "$out"
for case in "0600|022|--summary" "0640|077|--render made --format json" "new|022|--summary" "new|077|--summary"; do
  mode=${case%%|*}
  rest=${case#*|}
  mask=${rest%%|*}
  args=${rest#*|}
  rm -f "$out/f"
  if [ "$mode" != new ]; then
    printf 'old\n' >"$out/f"
    chmod "$mode" "$out/f"
    want_mode=${mode#0}
  else
    want_mode=$(printf '%o' $((0666 & ~0$mask)))
  fi
  # shellcheck disable=SC2086
  (umask "$mask" && "$orvel" prove "$tmp/small.lorx" $args --output "$out/f" 2>/dev/null)
  status=$?
  if [ "$status" != 0 ] || [ "$(stat -c %a "$out/f")" != "$want_mode" ] || [ "$(cat "$out/f")" = old ] || ! no_temp "$out"; then
    say_fail "--output onto a file of mode $mode, umask $mask, $args: status $status, mode now $(stat -c %a "$out/f")"
  fi
done

# ---- failures found before Maude starts ----
# A Maude that leaves a mark when started; the process list must never show a child either.
cat >"$tmp/maude" <<EOF
#!/bin/sh
touch "$tmp/maude_started"
exec maude "\$@"
EOF
chmod +x "$tmp/maude"
mkdir "$tmp/dir"
for case in "$tmp/none/out|No such file or directory|--summary" \
            "$tmp/none/out.json|No such file or directory|--render made --format json" \
            "$tmp/dir|Is a directory|--summary" "$tmp/dir/|Is a directory|--summary"; do
  target=${case%%|*}
  rest=${case#*|}
  reason=${rest%%|*}
  args=${rest#*|}
  rm -f "$tmp/maude_started"
  # shellcheck disable=SC2086
  "$orvel" prove "$tmp/small.lorx" $args --maude "$tmp/maude" --output "$target" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  children=
  # Under the address sanitizer the leak checker's tracer shows as a child at exit: the marker
  # file alone tells there whether Maude started.
  while [ -z "$asan" ] && [ -e /proc/"$pid" ] && [ "$(cat /proc/"$pid"/stat 2>/dev/null | cut -d' ' -f3)" != Z ]; do
    children="$children$(cat /proc/"$pid"/task/*/children 2>/dev/null)"
  done
  wait "$pid"
  status=$?
  if [ "$status" != 1 ] || [ "$(cat "$tmp/err")" != "orvel: cannot write $target: $reason" ] ||
     [ -e "$tmp/maude_started" ] || [ -n "$children" ] || ! no_temp "$tmp/dir"; then
    say_fail "--output $target ($args): status $status, children '$children', Maude $([ -e "$tmp/maude_started" ] && echo started || echo 'not started'): $(cat "$tmp/err")"
  fi
done

# A file its user may not write is refused at once and left as it was, although renaming over it
# would work. Root may write any file: a run as root is made as nobody, where setpriv can.
printf 'old\n' >"$tmp/dir/readonly"
chmod 0444 "$tmp/dir/readonly"
as=
if [ "$(id -u)" = 0 ]; then
  as=none
  chmod 0755 "$tmp" "$tmp/dir"
  nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
  if command -v setpriv >/dev/null 2>&1 && $nobody "$orvel" --version >/dev/null 2>&1; then as=$nobody; fi
fi
if [ "$as" != none ]; then
  $as "$orvel" prove "$tmp/small.lorx" --summary --output "$tmp/dir/readonly" >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 1 ] || [ "$(cat "$tmp/err")" != "orvel: cannot write $tmp/dir/readonly: Permission denied" ] ||
     [ "$(cat "$tmp/dir/readonly")" != old ] || [ -s "$tmp/out" ]; then
    say_fail "--output onto a read-only file: status $status, now $(cat "$tmp/dir/readonly"): $(cat "$tmp/err")"
  fi
fi

# ---- signals ----
# SIGHUP and SIGPIPE end a run like SIGINT: Maude killed, the output as it was, no temporary
# file. The search of endless.lorx never ends by itself.
for case in HUP:1 PIPE:13; do
  sig=${case%:*}
  printf 'before\n' >"$tmp/kept"
  "$orvel" prove "$root/tests/fixtures/tools/endless.lorx" --output "$tmp/kept" >/dev/null 2>"$tmp/err" &
  pid=$!
  maude=
  i=0
  while [ -z "$maude" ] && [ $i -lt 300 ]; do
    maude=$(children_of "$pid")
    [ -z "$maude" ] && sleep 0.1
    i=$((i + 1))
  done
  sleep 1
  kill -"$sig" "$pid"
  i=0
  while [ -e /proc/"$pid" ] && [ "$(cut -d' ' -f3 /proc/"$pid"/stat 2>/dev/null)" != Z ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  [ $i -ge 100 ] && kill -KILL "$pid" ${maude:+"$maude"}
  wait "$pid"
  status=$?
  want_status=$((128 + ${case#*:}))
  sleep 0.2
  if [ -z "$maude" ] || [ "$status" != "$want_status" ] || [ -e /proc/"$maude" ] ||
     [ "$(cat "$tmp/kept")" != before ] || ! no_temp "$tmp"; then
    say_fail "SIG$sig during prove: status $status (want $want_status), Maude ${maude:-never seen}; $(cat "$tmp/err")"
  fi
done

# Proves the theory with the given options and --output onto a kept file, sends $sig once standard
# error has a line matching the pattern, and checks the status, what standard output says ($want:
# the summary's lines with --summary, else the printed theory's interrupted notes) and the kept
# file. Reads $sig, $number, $args and $want.
stopped_run() {
  pattern=$1
  shift
  printf 'before\n' >"$tmp/kept"
  # Emptied here, not only by the run's redirection: on a loaded machine the first look below can
  # come before the background shell has opened the file, and would read the last run's lines.
  : >"$tmp/err"
  "$orvel" prove "$@" --output "$tmp/kept" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  i=0
  while ! grep -q "$pattern" "$tmp/err" && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  sleep 1
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  if [ -n "$args" ]; then got=$(summary "$tmp/out"); else got=$(grep '^/\* .*interrupted' "$tmp/out"); fi
  if [ "$status" != $((128 + number)) ] || [ "$got" != "$want" ] ||
     [ "$(cat "$tmp/kept")" != before ] || ! no_temp "$tmp"; then
    say_fail "SIG$sig while proving $*: status $status, output now $(cat "$tmp/kept"); got:
$got
--- standard error:
$(cat "$tmp/err")"
  fi
}

# A stop signal while the lemmas are proved: what was found goes to standard output (the lemma
# being proved and those after it said as such), --output stays as it was, the signal's status.
printf 'diduro stopped\nbegin\nbuiltins: hashing\nrule Start: [ Fr(~s) ] --[ Start(~s) ]-> [ Chain(~s) ]\nrule Step: [ Chain(x) ] --[ Step(x) ]-> [ Chain(h(x)) ]\nlemma started: exists-trace "Ex s #i. Start(s) @ #i"\nlemma every_step_started: "All x #i. Step(x) @ #i ==> Ex s #j. Start(s) @ #j"\nlemma after: exists-trace "Ex x #i. Step(x) @ #i"\nend\n' >"$tmp/stopped.lorx"
for case in "INT:2|--summary|started (exists-trace): verified
every_step_started (all-traces): analysis incomplete (interrupted)
after (exists-trace): not done (interrupted)" \
            "TERM:15||/* every_step_started: analysis incomplete, interrupted */
/* after: analysis incomplete, not done (interrupted) */"; do
  sig=${case%%|*}
  number=${sig#*:}
  sig=${sig%:*}
  rest=${case#*|}
  args=${rest%%|*}
  want=${rest#*|}
  # shellcheck disable=SC2086
  stopped_run '^started (exists-trace): verified' "$tmp/stopped.lorx" $args
done

# The same in diff runs: a side lemma's search stopped (the other side's lemma of that name, the
# later lemmas and the diff lemma not started), and a diff lemma's search stopped (its search on
# the falsified sources lemma runs on until the memory limit).
for case in "INT:2|$tmp/stopped.lorx|LHS: started|--summary|RHS :  started (exists-trace): verified
LHS :  started (exists-trace): verified
RHS :  every_step_started (all-traces): analysis incomplete (interrupted)
LHS :  every_step_started (all-traces): not done (interrupted)
RHS :  after (exists-trace): not done (interrupted)
LHS :  after (exists-trace): not done (interrupted)
DiffLemma:  Observational_equivalence : not done (interrupted)" \
            "TERM:15|$root/tests/fixtures/tools/falsified_sources_diff.lorx|LHS: secret||/* Observational_equivalence: analysis incomplete, interrupted */"; do
  sig=${case%%|*}
  number=${sig#*:}
  sig=${sig%:*}
  rest=${case#*|}
  file=${rest%%|*}
  rest=${rest#*|}
  first=${rest%%|*}
  rest=${rest#*|}
  args=${rest%%|*}
  want=${rest#*|}
  # shellcheck disable=SC2086
  stopped_run "^$first (\\(all-traces\\|exists-trace\\)): verified" "$file" --diff $args
done

# Standard error closed under the run: the first progress line ends it, with no temporary file.
printf 'before\n' >"$tmp/kept"
{ "$orvel" prove "$tmp/small.lorx" --output "$tmp/kept" 2>&1 >/dev/null; echo $? >"$tmp/status"; } | true
if [ "$(cat "$tmp/status")" != 141 ] || [ "$(cat "$tmp/kept")" != before ] || ! no_temp "$tmp"; then
  say_fail "closed standard error: status $(cat "$tmp/status"), output now $(cat "$tmp/kept")"
fi

# ---- --render ----
# A falsified lemma alone draws the solved system of its attack, labelled with the path to it
# (which --render reads back); a lemma without a trace draws where its proof splits into its
# cases, with its formula in the label, and says so: never a graph without a node.
cr=$root/examples/challenge_response.lorx
for lemma in initiator_agreement executable; do
  "$orvel" prove "$cr" --render $lemma >"$tmp/out.dot" 2>"$tmp/err"
  status=$?
  label=$(sed -n 's/^ *"label"="\([^"]*\)";$/\1/p' "$tmp/out.dot" | tail -n 1)
  "$orvel" prove "$cr" --render "$label" >"$tmp/again.dot" 2>/dev/null
  if [ "$status" != 0 ] || ! dot -Tsvg "$tmp/out.dot" >/dev/null 2>&1 || ! grep -q 'Init_accept' "$tmp/out.dot" ||
     [ "${label%%/*}" != $lemma ] || [ "$label" = $lemma ] || grep -q 'found no trace' "$tmp/err" ||
     ! cmp -s "$tmp/out.dot" "$tmp/again.dot"; then
    say_fail "--render $lemma: status $status, label '$label'; $(cat "$tmp/err")"
  fi
done
nodes() {  # the nodes of a dot drawing
  grep -cE '^ *n[0-9]+ \[' "$1"
}
"$orvel" prove "$cr" -D FIXED --render initiator_agreement >"$tmp/out.dot" 2>"$tmp/err"
status=$?
"$orvel" prove "$cr" -D FIXED --render initiator_agreement/Init_challenge_case_2 >"$tmp/case.dot" 2>/dev/null
case_status=$?
if [ "$status" != 0 ] || [ "$(grep -c 'orvel: --render' "$tmp/err")" != 1 ] ||
   ! grep -qxF "orvel: --render: lemma \`initiator_agreement' found no trace: drawn is the step where its proof splits into 2 cases (Init_challenge_case_1, Init_challenge_case_2; --render initiator_agreement/CASE draws one)" "$tmp/err" ||
   [ "$(nodes "$tmp/out.dot")" = 0 ] || ! grep -qF '"label"="initiator_agreement: all-traces \"∀ A B n #i.' "$tmp/out.dot" ||
   ! dot -Tsvg "$tmp/out.dot" >/dev/null 2>&1 ||
   [ "$case_status" != 0 ] || [ "$(nodes "$tmp/case.dot")" = 0 ]; then
  say_fail "--render on a verified lemma: status $status, a case $case_status; $(cat "$tmp/err")"
fi

# AUTO_ actions (those of the automatic sources lemma) are hidden unless --show-auto-source asks,
# in dot and JSON alike.
printf 'diduro auto\nbegin\nrule R: [ Fr(~k) ] --[ AUTO_OUT_TERM_0_0__R(~k), Made(~k) ]-> [ Out(~k) ]\nlemma made: exists-trace "Ex k #i. Made(k) @ #i"\nend\n' >"$tmp/auto.lorx"
for format in dot json json-compact; do
  "$orvel" prove "$tmp/auto.lorx" --render made --format $format >"$tmp/hidden" 2>/dev/null
  "$orvel" prove "$tmp/auto.lorx" --render made --format $format --show-auto-source >"$tmp/shown" 2>/dev/null
  if grep -q AUTO_ "$tmp/hidden" || ! grep -q 'Made' "$tmp/hidden" || ! grep -q AUTO_OUT_TERM_0_0__R "$tmp/shown"; then
    say_fail "--render --format $format: AUTO_ actions shown by default or hidden by --show-auto-source"
  fi
done

# A diff lemma's attack: the solved system of the side that has it, named in the label.
ut=$root/examples/unlinkable_tags.lorx
"$orvel" prove --diff "$ut" --render Observational_equivalence >"$tmp/out.dot" 2>"$tmp/err"
status=$?
"$orvel" prove --diff "$ut" --render Observational_equivalence --format json >"$tmp/out.json" 2>/dev/null
if [ "$status" != 0 ] || ! dot -Tsvg "$tmp/out.dot" >/dev/null 2>&1 || ! grep -q 'Answer' "$tmp/out.dot" ||
   ! grep -qE '^ *"label"="Observational_equivalence.* \((LHS|RHS)\)";$' "$tmp/out.dot" ||
   ! grep -qE '"jgLabel": "Observational_equivalence.* \((LHS|RHS)\)"' "$tmp/out.json"; then
  say_fail "--diff --render Observational_equivalence: status $status; $(cat "$tmp/err")"
fi

# A diff lemma without an attack: its root is the empty diff system, and its cases (one per rule)
# hold none either; the first system below them that shows a node is drawn.
"$orvel" prove --diff "$ut" -D FIXED --render Observational_equivalence >"$tmp/out.dot" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(nodes "$tmp/out.dot")" = 0 ] || ! dot -Tsvg "$tmp/out.dot" >/dev/null 2>&1 ||
   ! grep -qE '^ *"label"="Observational_equivalence/Rule_[A-Za-z_0-9]*/(LHS|RHS) \((LHS|RHS)\)";$' "$tmp/out.dot" ||
   [ "$(grep -c '^orvel: --render' "$tmp/err")" != 1 ] ||
   ! grep -q "^orvel: --render: diff lemma \`Observational_equivalence' found no attack: drawn is the first step of its proof whose system shows a node" "$tmp/err"; then
  say_fail "--diff --render on a verified diff lemma: status $status; $(cat "$tmp/err")"
fi

# --render draws one system: a summary does not go with it.
got=$("$orvel" prove "$tmp/small.lorx" --render made --summary 2>&1)
if [ "$?" != 2 ] || [ "$(printf '%s\n' "$got" | head -n 1)" != "orvel: --summary does not go with --render" ]; then
  say_fail "--render with --summary: $got"
fi

exit $fail
