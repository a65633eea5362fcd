#!/bin/sh
# Memory and depth: --max-memory and ulimit -v stop a lemma's search and the run goes on, terms
# nested as deep as the reader accepts, and the memory of the error path of a huge formula.
# Usage: memory.sh PATH-TO-ORVEL
. "$(dirname "$0")/lib.sh"
nspk=$root/tests/fixtures/tools/nspk_no_sources.lorx
fsd=$root/tests/fixtures/tools/falsified_sources_diff.lorx

# The next lemma starts below the limit because the freed memory is handed back; the address
# sanitizer keeps freed memory in quarantine, so there the next lemma may stop at once. A search
# step keeps a few KB, so after a quick start the resident size grows slowly (on two threads 110 MB
# within some 4 s, 150 MB only after a minute): the limit lies a little above what the closed
# theory needs, and the search runs on two threads whatever the machine has. Under the sanitizers
# the front end starts at some 200 MB, and its freed memory stays in quarantine.
maxmem=110M
[ "$vcap" = unlimited ] && maxmem=500M
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$nspk" --max-memory=$maxmem --threads=2 --summary) \
  >"$tmp/out" 2>&1
status=$?
if [ "$status" != 0 ] || ! grep -q 'nonce_secrecy (all-traces): analysis incomplete (memory limit)' "$tmp/out" ||
   { [ "$vcap" != unlimited ] && ! grep -q '^executable (exists-trace): verified' "$tmp/out"; }; then
  printf 'FAIL: orvel prove --max-memory on NSPK: status %s\n--- output:\n%s\n' "$status" "$(cat "$tmp/out")"
  fail=1
fi
# A diff lemma's search stopped at the memory limit (its search on the falsified sources lemma
# takes some 300 MB a second) ends that lemma alone: the side lemmas keep their verdicts.
(ulimit -v "$vcap"; timeout 120 "$orvel" prove "$fsd" --diff --max-memory=$maxmem --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 0 ] || [ "$(grep -c '^[LR]HS :  .*: falsified - found trace\|^[LR]HS :  .*: verified, relying' "$tmp/out")" != 4 ] ||
   ! grep -qxF 'DiffLemma:  Observational_equivalence : analysis incomplete (memory limit)' "$tmp/out"; then
  printf 'FAIL: orvel prove --diff --max-memory: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
    "$status" "$(cat "$tmp/out")" "$(tail -n 5 "$tmp/err")"
  fail=1
fi
# Under a small address space (ulimit -v) without --max-memory: fewer worker threads, started
# while there is room for their stacks, and a lemma stopped before its search runs out of room;
# never an abort. The sanitizer's shadow memory needs terabytes of address space. A wide search
# reaches the limit within seconds (some 4 s under 400 MB; under 500 MB the one worker left goes
# deep, its steps slow as the unfolding grows, and it took minutes); NSPK's search grows by a few KB
# a step and took minutes.
if [ "$vcap" != unlimited ]; then
  (ulimit -v 400000; timeout 120 "$orvel" prove "$root/tests/fixtures/tools/wide_unfolding.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || [ "$(summary)" != "every_step_started (all-traces): analysis incomplete (memory limit)
executable (exists-trace): verified" ]; then
    printf 'FAIL: orvel prove under ulimit -v 400000: status %s\n--- standard output:\n%s\n--- standard error:\n%s\n' \
      "$status" "$(cat "$tmp/out")" "$(tail -n 5 "$tmp/err")"
    fail=1
  fi
fi

# ---- terms nested as deep as the reader accepts ----
# Rules whose terms nest 9,999 levels (fact arguments, applications of a user function and of a
# builtin, pairs) are proved on several worker threads, which walk the terms too: the run ends with
# a verdict, never with a crash.
# Under the address sanitizer every level costs many times as much (the sources' saturation walks
# the terms again and again: 250 levels 7 s, 500 levels 13 s, 2,500 levels near two minutes): a
# fortieth of the depth there, where what is checked is the walks' memory use; the stack's limit is
# checked at the full depth by the optimised tree.
deep_default=9999
[ "$vcap" = unlimited ] && deep_default=250
levels=${ORVEL_DEEP_LEVELS:-$deep_default}
awk -v n="$levels" 'function nest(open, mid, shut,   s, i) {
    s = ""; for (i = 0; i < n; i++) s = s open; s = s mid; for (i = 0; i < n; i++) s = s shut; return s
  }
  BEGIN {
    print "diduro deep\nbegin\nbuiltins: hashing\nfunctions: f/1\n"
    print "rule Deep:\n  [ Fr(~k), Fr(~m) ]\n  --[ Made(" nest("h(", "~k", ")") ") ]->"
    print "  [ St(" nest("f(", "~k", ")") "), Out(" nest("<~m, ", "~k", ">") ") ]\n"
    print "lemma made:\n  exists-trace\n  \"Ex x #i. Made(x) @ #i\"\n\nend"
  }' >"$tmp/deep.lorx"
pin=
if command -v taskset >/dev/null 2>&1 && [ "$(nproc)" -ge 4 ]; then pin="taskset -c 0-3"; fi
got=$($pin "$orvel" prove "$tmp/deep.lorx" --summary 2>&1)
status=$?
case $status:$got in
0:*"made (exists-trace): verified"*) ;;
*) printf 'FAIL: orvel prove of terms nested %s deep: status %s:\n%s\n' "$levels" "$status" "$(printf '%s' "$got" | head -c 2000)"
   fail=1 ;;
esac
# A lemma outside the guarded fragment with 50,000 disjuncts ends in the user's error, which quotes
# the first lines of the formula: the error path's memory grows with the formula (it once took
# more than 6 GB), so the run fits in 1 GB of address space. Under the address sanitizer no cap
# applies and a tenth of the disjuncts still shows whether the error quotes the whole formula.
wide=50000 wcap=1000000
[ "$vcap" = unlimited ] && wide=5000 wcap=unlimited
awk -v n="$wide" 'BEGIN {
    print "diduro wide\nbegin\nrule R: [ Fr(~k) ] --[ A(~k) ]-> [ Out(~k) ]\n"
    # printed piece by piece: appending to one string is quadratic in awk (some 40 s here)
    printf "lemma wide:\n  \"All x #i. A(x) @ #i"; for (i = 1; i < n; i++) printf " | A(x) @ #i"
    print "\"\n\nend"
  }' >"$tmp/wide.lorx"
(ulimit -v "$wcap"; timeout 120 "$orvel" prove "$tmp/wide.lorx" --summary) >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" != 1 ] || [ "$(wc -c <"$tmp/err")" -gt 20000 ] ||
   ! grep -qxF "$tmp/wide.lorx:6:4: lemma wide: universal quantifier without toplevel implication" "$tmp/err" ||
   [ "$(tail -n 1 "$tmp/err")" != '    ..."' ]; then
  printf 'FAIL: orvel prove of a non-guarded lemma of %s disjuncts: status %s\n--- standard error:\n%s\n' \
    "$wide" "$status" "$(head -c 3000 "$tmp/err")"
  fail=1
fi

exit $fail
