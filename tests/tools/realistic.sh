#!/bin/sh
# Proves each theory of examples/realistic/ and checks its verdicts (step counts masked), with the
# preprocessor flags that switch between the mended protocol and its flawed variant. Every run is
# capped: 3 GB of address space and 60 s of CPU (a run over the budget is killed and fails). The log
# shows each run's CPU time and peak memory.
# Usage: realistic.sh PATH-TO-ORVEL REALISTIC-FOLDER [K/N]: with K/N, only every N-th run from the
# K-th on, so that N ctest tests share the runs between the cores (run K of N alone with ctest -R).
set -u
orvel=$1
examples=$2
part=${3:-1/1}
k=${part%/*}
n=${part#*/}
run=0
fail=0
total=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The verdicts' counts masked, what they count included (a trace's or a proof's steps).
mask() { sed 's/([a-z ]*[0-9,]* steps*)/(N steps)/'; }

# expect THEORY "FLAGS" EXPECTED-LINES
expect() {
  theory=$1
  flags=$2
  want=$3
  run=$((run + 1))
  [ $(((run - 1) % n)) = $((k - 1)) ] || return 0
  # One thread each: the verdicts are the same for every thread count, and ctest runs the parts
  # side by side, where a parallel search would only add the work its helpers do ahead.
  case " $flags " in
  *" --threads="*) ;;
  *) flags="--threads=1 $flags" ;;
  esac
  if [ -x /usr/bin/time ]; then
    # shellcheck disable=SC2086
    got=$( (ulimit -v 3000000; ulimit -t 60
            /usr/bin/time -o "$tmp/time" -f '%U %S %M' \
              "$orvel" prove "$examples/$theory" $flags --summary) 2>"$tmp/err")
    status=$?
    # user and system seconds, peak resident kilobytes
    usage=$(tail -1 "$tmp/time")
  else
    # shellcheck disable=SC2086
    got=$( (ulimit -v 3000000; ulimit -t 60
            "$orvel" prove "$examples/$theory" $flags --summary) 2>"$tmp/err")
    status=$?
    usage="0 0 0"
  fi
  line=$(printf '%s\n' "$usage" | awk -v t="$theory $flags" '{ printf "%s: %.2f s CPU, %d MB peak", t, $1 + $2, $3 / 1024 }')
  cpu=$(printf '%s\n' "$usage" | awk '{ printf "%.2f", $1 + $2 }')
  total=$(awk -v a="$total" -v b="$cpu" 'BEGIN { printf "%.2f", a + b }')
  echo "$line"
  got=$(printf '%s\n' "$got" | mask)
  if [ "$status" != 0 ] || [ "$got" != "$want" ]; then
    printf 'FAIL: orvel prove %s %s --summary\n--- status %s\n--- got:\n%s\n--- want:\n%s\n--- standard error:\n' \
      "$theory" "$flags" "$status" "$got" "$want"
    tail -20 "$tmp/err"
    fail=1
  fi
}

# Not checked here yet, although their verdicts are documented in their files: the executable
# lemma of joux_tripartite.lorx -D UNSIGNED (its attack is checked); and the executable lemma of
# tls13_resumption.lorx, in either variant (its other lemmas are checked): some 30 s each on one
# thread; the diff lemma of
# sigma_ror.lorx -D KEY_USAGE (falsified, some 50 s on one thread); the
# diff lemmas of sigma_ror.lorx and ech_privacy.lorx as published (no verdict within 5 minutes);
# and the sound master_forward_secrecy of chen_kudla_ibka.lorx (four to six minutes; its flawed
# variant is checked). See examples/README.md.

V='verified (N steps)'
F='falsified - found trace (N steps)'

expect naxos_eck.lorx "" "executable (exists-trace): $V
eck_secrecy (all-traces): $V"
expect naxos_eck.lorx "-D PLAIN_EPHEMERAL" "executable (exists-trace): $V
eck_secrecy (all-traces): $F"

expect x3dh_prekeys.lorx "" "executable (exists-trace): $V
alice_forward_secrecy (all-traces): $V
bob_secrecy (all-traces): $V"
expect x3dh_prekeys.lorx "-D NO_SIGNATURE" "executable (exists-trace): $V
alice_forward_secrecy (all-traces): $F
bob_secrecy (all-traces): $V"
expect x3dh_prekeys.lorx "-D NO_DH1" "executable (exists-trace): $V
alice_forward_secrecy (all-traces): $V
bob_secrecy (all-traces): $F"

expect chen_kudla_ibka.lorx "--lemma executable" "executable (exists-trace): $V"
expect chen_kudla_ibka.lorx "-D NO_DH" "executable (exists-trace): $V
master_forward_secrecy (all-traces): $F"

expect x3dh_first_message.lorx "" "executable (exists-trace): $V
alice_secrecy (all-traces): $V
bob_secrecy (all-traces): $V
bob_agreement (all-traces): $V
bob_agreement_kci (all-traces): $F"
expect x3dh_first_message.lorx "-D NO_DH1" "executable (exists-trace): $V
alice_secrecy (all-traces): $V
bob_secrecy (all-traces): $F
bob_agreement (all-traces): $F
bob_agreement_kci (all-traces): $F"

expect joux_tripartite.lorx "" "executable (exists-trace): $V
key_secrecy (all-traces): $V"
expect joux_tripartite.lorx "-D UNSIGNED --lemma key_secrecy" "key_secrecy (all-traces): $F"

expect otp_counter.lorx "" "executable (exists-trace): $V
server_counter_grows (all-traces): $V
no_replay (all-traces): $V"
expect otp_counter.lorx "-D REPLAY" "executable (exists-trace): $V
server_counter_grows (all-traces): $V
no_replay (all-traces): $F"

expect tls13_handshake.lorx "" "executable (exists-trace): $V
client_key_secrecy (all-traces): $V
client_auth_server (all-traces): $V"
expect tls13_handshake.lorx "-D WEAK_SIGNATURE" "executable (exists-trace): $V
client_key_secrecy (all-traces): $F
client_auth_server (all-traces): $F"

expect server_key_replay.lorx "" "executable (exists-trace): $V
key_secrecy_A (all-traces): $V
fresh_key_B (all-traces): $F"
expect server_key_replay.lorx "-D FIXED" "executable (exists-trace): $V
key_secrecy_A (all-traces): $V
fresh_key_B (all-traces): $V"

expect aka_sqn.lorx "" "hn_sqn_source (all-traces): $V
k_secret (all-traces): $V
ue_subscribed (all-traces): $V
executable (exists-trace): $V
ue_auth_hn (all-traces): $V
key_secrecy (all-traces): $V
sqn_secrecy (all-traces): $V"
expect aka_sqn.lorx "-D CLEAR_SQN" "hn_sqn_source (all-traces): $V
k_secret (all-traces): $V
ue_subscribed (all-traces): $V
executable (exists-trace): $V
ue_auth_hn (all-traces): $V
key_secrecy (all-traces): $V
sqn_secrecy (all-traces): $F"

expect aka_resync.lorx "" "executable (exists-trace): $V
resync_reachable (exists-trace): $V
resync_authentic (all-traces): $V
ue_accepts_only_hn (all-traces): $V"
expect aka_resync.lorx "-D NO_RESYNC_MAC" "executable (exists-trace): $V
resync_reachable (exists-trace): $V
resync_authentic (all-traces): $F
ue_accepts_only_hn (all-traces): $V"

expect xor_nat_resync.lorx "" "done (exists-trace): $V"
expect xor_nat_resync.lorx "-D FOREIGN_MAC" "done (exists-trace): falsified - no trace found (N steps)"

expect kem_handshake.lorx "" "executable (exists-trace): $V
client_key_secrecy (all-traces): $V
client_auth_server (all-traces): $V"
expect kem_handshake.lorx "-D EPHEMERAL_ONLY" "executable (exists-trace): $V
client_key_secrecy (all-traces): $F
client_auth_server (all-traces): $F"

expect tls13_resumption.lorx "--lemma ticket_origin --lemma server_auth --lemma key_secrecy --lemma forward_secrecy" \
  "ticket_origin (all-traces): $V
server_auth (all-traces): $V
key_secrecy (all-traces): $V
forward_secrecy (all-traces): $V"
expect tls13_resumption.lorx "--lemma ticket_origin --lemma psk_key_secrecy" "ticket_origin (all-traces): $V
psk_key_secrecy (all-traces): $V"
expect tls13_resumption.lorx "-D SHARE_ONLY_SIGNATURE --lemma ticket_origin --lemma server_auth --lemma key_secrecy" \
  "ticket_origin (all-traces): $V
server_auth (all-traces): $F
key_secrecy (all-traces): $V"

expect ech_handshake.lorx "" "executable (exists-trace): $V
inner_name_secrecy (all-traces): $V"
expect ech_handshake.lorx "-D PLAIN_CERTIFICATE" "executable (exists-trace): $V
inner_name_secrecy (all-traces): $F"

expect fiveg_aka_snname.lorx "--lemma autn_origin --lemma executable --lemma sn_agreement" \
  "autn_origin (all-traces): $V
executable (exists-trace): $V
sn_agreement (all-traces): $V"
expect fiveg_aka_snname.lorx "--lemma autn_origin --lemma sn_agreement_first" \
  "autn_origin (all-traces): $V
sn_agreement_first (all-traces): $F"

expect rfid_unlinkability.lorx "--diff" "LHS :  answered (exists-trace): $V
DiffLemma:  Observational_equivalence : $V"
expect rfid_unlinkability.lorx "--diff -D NO_NONCE" "LHS :  answered (exists-trace): $V
DiffLemma:  Observational_equivalence : $F"

expect ror_session_key.lorx "--diff" "LHS :  confirmed (exists-trace): $V
DiffLemma:  Observational_equivalence : $V"
expect ror_session_key.lorx "--diff -D SAME_KEY" "LHS :  confirmed (exists-trace): $V
DiffLemma:  Observational_equivalence : $F"

# The attacks on the encrypted ClientHello's name.
expect ech_privacy.lorx "--diff -D CLEAR_NAME" "LHS :  executable (exists-trace): $V
DiffLemma:  Observational_equivalence : $F"
# The leaked key's attack by the default search (some 6.6 s on one thread): its
# dive goes down into large graphs and must leave the turns to the levels.
expect ech_privacy.lorx "--diff -D REVEAL_KEY" "LHS :  executable (exists-trace): $V
DiffLemma:  Observational_equivalence : $F"

echo "total: $total s CPU"
exit $fail
