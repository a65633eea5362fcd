// A small key-exchange theory built in code, the library's end-to-end example until theory files
// are read: the same rules and lemmas as the file tests/fixtures/theories/key_exchange.lorx.
//
//   builtins: symmetric-encryption
//   rule Register: [ Fr(~ltk) ] --[ Register($A, $B) ]-> [ !Ltk($A, $B, ~ltk) ]
//   rule Init:     [ !Ltk($A, $B, ltk), Fr(~sk) ] --[ Init($A, $B, ~sk) ]-> [ Out(senc(~sk, ltk)) ]
//   rule Resp:     [ !Ltk($A, $B, ltk), In(senc(sk, ltk)) ] --[ Accept($A, $B, sk) ]-> [ ]
//   rule Reveal:   [ !Ltk($A, $B, ltk) ] --[ Reveal($A, $B) ]-> [ Out(ltk) ]
//   restriction OneKeyPerPair:
//     "All A B #i #j. Register(A, B) @ #i & Register(A, B) @ #j ==> #i = #j"
//   lemma secrecy:
//     "All A B k #i. Init(A, B, k) @ #i ==> not (Ex #j. K(k) @ #j) | (Ex #r. Reveal(A, B) @ #r)"
//   lemma secrecy_without_reveal:
//     "All A B k #i. Init(A, B, k) @ #i ==> not (Ex #j. K(k) @ #j)"
//   lemma executable: exists-trace
//     "Ex A B k #i #j. Init(A, B, k) @ #i & Accept(A, B, k) @ #j"
//
// The first lemma holds, the second fails (a trace reveals the long-term key), the third has a
// trace.
#pragma once

#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro {

OpenDiduro keyExchangeTheory();

}  // namespace diduro
