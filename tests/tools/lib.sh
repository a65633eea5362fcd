# Sourced by the front end's shell tests of one topic each (args.sh, verdicts.sh, ...), which take
# PATH-TO-ORVEL: the program, the address-space cap of vcap.sh, the repository's root, a temporary
# folder removed on exit, and the checks of one run's status and output. A test sets `fail=1` on a
# failure and ends with `exit $fail`.
# A debug build (the sanitizer tree) compares each solver memo with the full pass it saves only
# when asked (--debug-checks, which the usage leaves out): the library's tests do it throughout,
# the front end's in a sample of runs (a theory proved whole, diff theories, a bounded search).
# shellcheck disable=SC2034 # the variables are the sourcing script's
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
fail=0
root=$(cd "$(dirname "$0")/../.." && pwd)
theory=$root/tests/fixtures/theories/key_exchange.lorx
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The processes whose parent is the given one and whose name matches the case pattern (any name
# without one), one a line, read from each process's stat line: a thread's children file names only
# what that thread forked and, read while a child is forked, can miss it.
children_of() {
  parent=$1
  name_pattern=${2:-*}
  for stat in /proc/[0-9]*/stat; do
    line=
    read -r line 2>/dev/null <"$stat" || [ -n "$line" ] || continue
    name=${line#*\(}
    name=${name%\)*}
    # shellcheck disable=SC2086 # the fields after the name: state, parent, ...
    set -- ${line##*) }
    [ "${2:-}" = "$parent" ] || continue
    # shellcheck disable=SC2254
    case $name in $name_pattern) stat=${stat#/proc/} && echo "${stat%/stat}" ;; esac
  done
}

expect() {  # expected status, expected output (stdout and stderr), then the arguments
  want_status=$1
  want=$2
  shift 2
  got=$("$orvel" "$@" 2>&1)
  status=$?
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
    printf 'FAIL: orvel %s\n--- status %s, want %s\n--- got:\n%s\n--- want:\n%s\n' "$*" "$status" "$want_status" "$got" "$want"
    fail=1
  fi
}

# The summary of a proof as the checks compare it: standard output (or the given file) without the
# step counts, which depend on the machine's threads.
summary() { sed 's/ ([a-z ]*[0-9,]* steps*)$//' "${1:-$tmp/out}"; }

expect_summary() {  # the expected summary, a timeout in seconds, then orvel prove's arguments
  want=$1
  secs=$2
  shift 2
  (ulimit -v "$vcap"; timeout "$secs" "$orvel" prove "$@" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(summary)" != "$want" ]; then
    printf 'FAIL: orvel prove %s --summary: status %s\n--- standard output:\n%s\n--- want:\n%s\n--- standard error:\n%s\n' \
      "$*" "$status" "$(cat "$tmp/out")" "$want" "$(tail -n 20 "$tmp/err")"
    fail=1
  fi
}

# The line after the reason for a bad command line, instead of the whole usage.
see_help="orvel: see \`orvel --help' for the commands and their options"

expect_usage() {  # a bad command line: status 2, one line of reason, then where the options are told; the arguments word-split
  # shellcheck disable=SC2086
  got=$("$orvel" $1 2>&1)
  status=$?
  case $got in
  *"
"*"
"*) ok=no ;;
  "orvel: "*"
$see_help") ok=$status ;;
  *) ok=no ;;
  esac
  if [ "$ok" != 2 ]; then
    printf 'FAIL: orvel %s: status %s, want 2 with a reason and a pointer at --help:\n%s\n' "$1" "$status" "$got"
    fail=1
  fi
}
