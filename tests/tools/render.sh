#!/bin/sh
# --render: the system of a proof step as dot or JSON, the AUTO_ actions, steps that name no
# system, stored proofs that no longer replay and the drawing options. Usage: render.sh
# PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"

# The system of a proof step as dot, which Graphviz draws, or as JSON; the attack on a two-role
# theory shows one cluster per role and the abbreviated message in the legend.
roles=$root/tests/fixtures/graph/two_roles.lorx
attack=nonce_secrecy/Register_pk/Resp_echo/Init_send/n
all="--level SL0 --clustering --no-abbreviate --no-compress --show-auto-source --full-nodes"
for opts in "" "$all"; do
  for step in nonce_secrecy $attack; do
    # shellcheck disable=SC2086
    { "$orvel" prove "$roles" --render "$step" $opts 2>"$tmp/err"; echo $? >"$tmp/status"; } | tee "$tmp/out.dot" |
      dot -Tsvg >/dev/null 2>"$tmp/doterr"
    dstatus=$?
    if [ "$(cat "$tmp/status")" != 0 ] || [ "$dstatus" != 0 ] || [ "$(head -n 1 "$tmp/out.dot")" != "digraph {" ]; then
      printf 'FAIL: orvel prove --render %s %s | dot -Tsvg: status %s, dot %s\n--- dot:\n%s\n--- standard error:\n%s\n' \
        "$step" "$opts" "$(cat "$tmp/status")" "$dstatus" "$(cat "$tmp/doterr")" "$(cat "$tmp/err")"
      fail=1
    fi
  done
done
"$orvel" prove "$roles" --render $attack 2>/dev/null >"$tmp/out.dot"
for want in 'subgraph "cluster_Initiator_Session_1"' 'subgraph "cluster_Responder_Session_1"' 'Out(AE1)' '>AE1<'; do
  if ! grep -qF "$want" "$tmp/out.dot"; then
    printf 'FAIL: orvel prove --render %s: no %s in\n%s\n' "$attack" "$want" "$(cat "$tmp/out.dot")"
    fail=1
  fi
done

# JSON: on standard output with a line end, or into --output as exactly the document's bytes,
# labelled with the step.
"$orvel" prove "$roles" --render $attack --format json --output "$tmp/attack.json" 2>"$tmp/err" >"$tmp/out"
status=$?
"$orvel" prove "$roles" --render $attack --format json 2>/dev/null >"$tmp/stdout.json"
if [ "$status" != 0 ] || [ -s "$tmp/out" ] || ! grep -qF "\"jgLabel\": \"$attack\"" "$tmp/attack.json" ||
   [ "$(tail -c 1 "$tmp/attack.json")" != "}" ] || [ "$(cat "$tmp/attack.json")" != "$(cat "$tmp/stdout.json")" ] ||
   [ "$(tail -c 1 "$tmp/stdout.json" | od -An -c | tr -d ' ')" != '\n' ]; then
  printf 'FAIL: orvel prove --render %s --format json --output: status %s\n--- file:\n%.400s\n--- standard error:\n%s\n' \
    "$attack" "$status" "$(cat "$tmp/attack.json")" "$(cat "$tmp/err")"
  fail=1
fi
# The falsified lemma alone: the solved system of its attack, labelled with the path to it.
compact=$("$orvel" prove "$roles" --render nonce_secrecy --format json-compact 2>/dev/null)
case $compact in
'{"graphs":[{"jgDirected":true,"jgType":"Orvel prover constraint system","jgLabel":"nonce_secrecy/'*'","jgNodes":[{'*) ;;
*)
  printf 'FAIL: orvel prove --render nonce_secrecy --format json-compact:\n%s\n' "$compact"
  fail=1
  ;;
esac

# Closed with --auto-sources, the responder's rule carries the AUTO_ actions of the automatic
# sources lemma: the attack is drawn without them, and with them under --show-auto-source.
for format in dot json; do
  "$orvel" prove "$roles" --auto-sources --render nonce_secrecy --format $format >"$tmp/hidden" 2>"$tmp/err"
  hstatus=$?
  "$orvel" prove "$roles" --auto-sources --render nonce_secrecy --format $format --show-auto-source >"$tmp/shown" 2>>"$tmp/err"
  sstatus=$?
  if [ "$hstatus" != 0 ] || [ "$sstatus" != 0 ] || grep -q AUTO_ "$tmp/hidden" || ! grep -q 'Echoed' "$tmp/hidden" ||
     ! grep -q AUTO_ "$tmp/shown" || { [ $format = dot ] && ! dot -Tsvg "$tmp/shown" >/dev/null 2>&1; }; then
    printf 'FAIL: orvel prove --auto-sources --render nonce_secrecy --format %s: AUTO_ actions shown by default or hidden by --show-auto-source (status %s, %s)\n--- standard error:\n%s\n' \
      "$format" "$hstatus" "$sstatus" "$(cat "$tmp/err")"
    fail=1
  fi
done

# An unknown lemma fails before any work, an unknown case after proving; both are a bad command
# line (status 2) that names it and lists what there is.
expect 2 "orvel: --render: the theory has no lemma \`nosuch'; its lemmas: nonce_secrecy" prove "$roles" --render nosuch/Register_pk
for step in nonce_secrecy/Nope:Register_pk nonce_secrecy/Register_pk/Nope:Resp_echo; do
  cases=${step#*:}
  step=${step%:*}
  "$orvel" prove "$roles" --render $step >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 2 ] || [ -s "$tmp/out" ] || [ "$(tail -n 1 "$tmp/err")" != "orvel: --render: the proof step \`${step%/Nope}' has no case \`Nope'; its cases: $cases" ]; then
    printf 'FAIL: orvel prove --render %s: status %s\n--- standard error:\n%s\n' "$step" "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done
# A written case that replaying does not meet holds no system.
sed 's/^end$//' "$roles" >"$tmp/written.lorx"
cat >>"$tmp/written.lorx" <<'EOF'
lemma written:
  "All A B n #i. Sent(A, B, n) @ #i ==> not (Ex #j. K(n) @ #j)"
simplify
solve( !Pk($B, pkB) ▶₁ #i )
  case Nowhere
  sorry
qed
qed

end
EOF
"$orvel" prove "$tmp/written.lorx" --lemma nonce_secrecy --render written/Nowhere >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ -s "$tmp/out" ] ||
   [ "$(tail -n 1 "$tmp/err")" != "orvel: --render: the proof step \`written/Nowhere' holds no constraint system" ]; then
  printf 'FAIL: orvel prove --render written/Nowhere: status %s\n--- standard error:\n%s\n' "$status" "$(cat "$tmp/err")"
  fail=1
fi
# A stored proof that no longer replays (its case was renamed): one line names the lemma and the
# first step that failed, and whether the lemma is proved again or, not chosen, kept as it is.
stale=$root/tests/fixtures/tools/stale_proof.lorx
for pick in "proved again|" "kept as sorry|--lemma sent"; do
  # shellcheck disable=SC2086
  "$orvel" prove "$stale" ${pick#*|} --summary >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] ||
     [ "$(grep '^lemma secrecy: ' "$tmp/err")" != "lemma secrecy: stored proof does not replay at Send_old: SOLVED // trace found; ${pick%|*}" ]; then
    printf 'FAIL: orvel prove %s %s: status %s\n--- standard error:\n%s\n' "$stale" "${pick#*|}" "$status" "$(cat "$tmp/err")"
    fail=1
  fi
done
# Drawing options without --render, or with a bad value, are a bad command line.
for args in "--level SL2" "--render x --level sl2" "--render x --format svg" "--render" "--full-nodes"; do
  expect_usage "prove $roles $args"
done

exit $fail
