#!/bin/sh
# The front end when Maude fails under it: a Maude that dies halfway through an answer, floods
# its output or answers with text that is no answer ends the run with status 3 and one line naming
# the rule whose variants it was computing, how far the command and the answer had gone, and the
# command's beginning; a closing query that takes 5 s gets a progress line first. A printed theory with deep left-nested pairs reads back.
# Usage: maude.sh PATH-TO-ORVEL
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Loads the module and takes the settings as Maude does, then answers the first query with the
# start of a variant and kills itself. With $SLOW naming a file that does not exist yet, the first
# such query waits 6 s first (and makes the file, so that the retry dies at once).
cat >"$tmp/dying-maude" <<'EOF'
#!/bin/sh
printf 'Maude> '
while read -r line; do [ "$line" = endfm ] && break; done
printf 'Maude> '
while read -r line; do
  case $line in
  "") ;;
  set*) printf 'Maude> ' ;;
  *)
    if [ -n "${SLOW:-}" ] && [ ! -e "$SLOW" ]; then
      : >"$SLOW"
      sleep 6
    fi
    printf 'Variant 1\nrewrites: 0'
    kill -9 $$
    ;;
  esac
done
EOF
chmod +x "$tmp/dying-maude"

# A rule of a hundred variables, whose variants query is long: the message quotes its beginning.
{
  printf 'diduro Dies\nbegin\nrule Start: [ Fr(~k), In(<x0'
  i=1
  while [ $i -lt 100 ]; do printf ', x%s' $i; i=$((i + 1)); done
  printf '>) ] --> [ Out(~k) ]\nend\n'
} >"$tmp/dies.lorx"

check_died() {  # a label, then the expected status line's beginning
  last=$(tail -n 1 "$tmp/err")
  case $last in
  "orvel: Maude failed computing the variants of rule Start: closed its output before answering (it was killed by signal 9), after reading the command ("*" bytes) and writing "*" bytes of its answer; the command: get variants in THY : "*" bytes)") ok=yes ;;
  *) ok=no ;;
  esac
  if [ "$status" != 3 ] || [ "$ok" != yes ] || [ "${#last}" -gt 600 ] || grep -q "internal error" "$tmp/err"; then
    printf 'FAIL: %s: status %s\n--- standard error:\n%s\n' "$1" "$status" "$(head -c 3000 "$tmp/err")"
    fail=1
  fi
}

(ulimit -v "$vcap"; timeout 60 "$orvel" prove "$tmp/dies.lorx" --maude "$tmp/dying-maude" --summary) \
  >"$tmp/out" 2>"$tmp/err"
status=$?
check_died "orvel prove with a Maude that dies"

# The same after 6 s of waiting: a progress line names the rule first.
(ulimit -v "$vcap"; SLOW="$tmp/slow-once" timeout 60 "$orvel" prove "$tmp/dies.lorx" \
  --maude "$tmp/dying-maude" --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
check_died "orvel prove with a slow Maude that dies"
if ! grep -qxF "orvel: Maude has been computing the variants of rule Start for 5 s" "$tmp/err"; then
  printf 'FAIL: no progress line for a slow Maude query\n--- standard error:\n%s\n' "$(head -c 3000 "$tmp/err")"
  fail=1
fi

# A Maude that answers the first query with a flood of text and no prompt, or with text that is no
# answer: Maude's failure (status 3, one line naming the rule), never a run out of memory or an
# internal error; a flood is read no further than a bound (on a loaded machine the progress line
# of a slow query may come first).
cat >"$tmp/faulty-maude" <<'EOF'
#!/bin/sh
printf 'Maude> '
while read -r line; do [ "$line" = endfm ] && break; done
printf 'Maude> '
while read -r line; do
  case $line in
  "") ;;
  set*) printf 'Maude> ' ;;
  *)
    case $FAULT in
    flood) exec yes 'Variant 1' ;;
    garble) printf 'Variant one\nof many\nMaude> ' ;;
    esac
    ;;
  esac
done
EOF
chmod +x "$tmp/faulty-maude"
for case in 'flood|wrote [0-9]+ bytes without ending its answer, after reading the command \([0-9]+ bytes\) and writing [0-9]+ bytes of its answer' \
            'garble|its answer cannot be read \(bad number in: Variant one\), [0-9]+ bytes'; do
  fault=${case%%|*}
  pattern=${case#*|}
  (ulimit -v "$vcap"; FAULT=$fault timeout 120 "$orvel" prove "$tmp/dies.lorx" --maude "$tmp/faulty-maude" --summary) \
    >"$tmp/out" 2>"$tmp/err"
  status=$?
  last=$(tail -n 1 "$tmp/err")
  ok=no
  printf '%s\n' "$last" | grep -qE "^orvel: Maude failed computing the variants of rule Start: $pattern; the command: get variants in THY : " && ok=yes
  if [ "$status" != 3 ] || [ "$ok" != yes ] || [ "${#last}" -gt 800 ] || [ "$(grep -v 'has been computing' "$tmp/err" | grep -c '^orvel: ')" != 1 ]; then
    printf 'FAIL: orvel prove with a Maude that answers with a %s: status %s\n--- standard error:\n%s\n' \
      "$fault" "$status" "$(head -c 3000 "$tmp/err")"
    fail=1
  fi
done

# Pairs nested 300 deep in first elements print without a column per level, and read back. A test
# at scale, like the unit suites' (each of the two runs took 19 s under the sanitizers): the
# optimised tree runs it.
[ "$vcap" = unlimited ] && exit $fail
{
  printf 'diduro Nested\nbegin\nrule Deep: [ In(x) ] --> [ Out('
  i=0
  while [ $i -lt 300 ]; do printf '<'; i=$((i + 1)); done
  printf 'x'
  i=0
  while [ $i -lt 300 ]; do printf ', x>'; i=$((i + 1)); done
  printf ') ]\nend\n'
} >"$tmp/nested.lorx"
(ulimit -v "$vcap"; timeout 60 "$orvel" prove "$tmp/nested.lorx") >"$tmp/printed.lorx" 2>"$tmp/err"
status=$?
(ulimit -v "$vcap"; timeout 60 "$orvel" prove "$tmp/printed.lorx") >"$tmp/again.lorx" 2>"$tmp/err2"
status2=$?
if [ "$status" != 0 ] || [ "$status2" != 0 ] || ! cmp -s "$tmp/printed.lorx" "$tmp/again.lorx" ||
   grep -q '^ \{20\}' "$tmp/printed.lorx"; then
  printf 'FAIL: deep left-nested pairs: status %s then %s\n--- printed:\n%s\n--- standard error:\n%s\n' \
    "$status" "$status2" "$(head -c 3000 "$tmp/printed.lorx")" "$(cat "$tmp/err" "$tmp/err2")"
  fail=1
fi

exit $fail
