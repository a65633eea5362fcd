#!/bin/sh
# The examples of docs/lorx.md as a user would run them: every code block that starts with
# `diduro NAME` is saved as NAME.lorx beside the files its blocks name (`// FILE.lorxi` on their
# first line) and proved; each must read and prove without an error, and where the page states a
# verdict, the verdict is that. The example oracle (the `#!/bin/sh` block) ranks one theory's goals
# and must leave its verdicts as they were.
# Usage: docs.sh PATH-TO-ORVEL PATH-TO-LORX-MD
set -u
orvel=$1
. "$(dirname "$0")/vcap.sh"
doc=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One file per block: tmp/block.N, in page order.
awk -v dir="$tmp" '
  /^```/ { if (open) { close(out); open = 0 } else { open = 1; n++; out = dir "/block." n }; next }
  open { print > out }
' "$doc"

theories=""
for b in "$tmp"/block.*; do
  first=$(head -n 1 "$b")
  case $first in
    "diduro "*)
      name=${first#diduro }
      cp "$b" "$tmp/$name.lorx"
      theories="$theories $name"
      ;;
    "// "*.lorxi) cp "$b" "$tmp/${first#// }" ;;
    "#!/bin/sh") cp "$b" "$tmp/oracle.sh" ;;
  esac
done
[ -n "$theories" ] || { echo "FAIL: no theory found in $doc"; exit 1; }

# prove NAME [ARGS...]: NAME.lorx proved in the examples' folder, its verdicts in $tmp/out.
prove() {
  name=$1
  shift
  diff=
  grep -q 'diff(' "$tmp/$name.lorx" && diff=--diff
  # shellcheck disable=SC2086
  (cd "$tmp" && ulimit -v "$vcap" && timeout 60 "$orvel" prove $diff "$name.lorx" --summary \
    --max-memory=2G "$@") >"$tmp/out" 2>"$tmp/err"
}

for name in $theories; do
  prove "$name"
  status=$?
  if [ "$status" != 0 ] || [ ! -s "$tmp/out" ]; then
    printf 'FAIL: the example %s of %s: status %s\n--- standard error:\n%s\n' "$name" "$doc" \
      "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done

# The verdicts the page states: THEORY|ARGUMENTS|THE START OF A LINE OF THE SUMMARY (step counts
# only where the page gives them). A theory the page no longer has fails here too.
while IFS='|' read -r name args want; do
  [ -z "$name" ] && continue
  if [ ! -f "$tmp/$name.lorx" ]; then
    echo "FAIL: $doc has no example $name"
    fail=1
    continue
  fi
  # shellcheck disable=SC2086
  prove "$name" $args
  if ! awk -v w="$want" 'index($0, w) == 1 { found = 1 } END { exit !found }' "$tmp/out"; then
    printf 'FAIL: the example %s %s: want the verdict\n%s\n--- got:\n%s\n' "$name" "$args" "$want" \
      "$(cat "$tmp/out")"
    fail=1
  fi
done <<'TABLE'
signatures||authentic (all-traces): verified (
signatures||usable (exists-trace): verified (
forwarding||forwarded_origin (all-traces): verified (
forwarding||key_secret (all-traces): verified (proof of 2 steps)
flags||kept (exists-trace): verified (
flags||used (exists-trace): verified (
flags|-D WEAK|kept (exists-trace): falsified - no trace found, over the action `Kept/1' that no rule has
TABLE

# Without its restriction the signature check accepts anything, as the page says.
grep -v '^restriction equal' "$tmp/signatures.lorx" >"$tmp/unchecked.lorx"
prove unchecked
if ! grep -q '^authentic (all-traces): falsified - found trace' "$tmp/out"; then
  printf 'FAIL: the example signatures without its restriction: want authentic falsified\n%s\n' \
    "$(cat "$tmp/out")"
  fail=1
fi

# The example oracle, as a bare `o` finds it: NAME.oracle in the working directory.
if [ -f "$tmp/oracle.sh" ]; then
  prove lemmas
  cp "$tmp/out" "$tmp/plain"
  cp "$tmp/oracle.sh" "$tmp/lemmas.oracle"
  chmod +x "$tmp/lemmas.oracle"
  prove lemmas --heuristic=o
  status=$?
  if [ "$status" != 0 ] || ! cmp -s "$tmp/plain" "$tmp/out"; then
    printf 'FAIL: the example oracle on the example lemmas: status %s\n--- without it:\n%s\n--- with it:\n%s\n--- standard error:\n%s\n' \
      "$status" "$(cat "$tmp/plain")" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
    fail=1
  fi
else
  echo "FAIL: $doc has no example oracle"
  fail=1
fi

exit $fail
