// A small key-exchange theory built in code, the library's end-to-end example until theory files
// are read: the same rules and lemmas as the file tests/fixtures/theories/key_exchange.lorx.
//
//   builtins: symmetric-encryption
//   rule Register_ltk: [ Fr(~ltk) ] --[ Register($A, $B) ]-> [ !Ltk($A, $B, ~ltk) ]
//   rule Init:         [ !Ltk($A, $B, ltk), Fr(~sk) ] --[ Sent($A, $B, ~sk) ]->
//                      [ Out(senc(~sk, ltk)) ]
//   rule Resp:         [ !Ltk($A, $B, ltk), In(senc(sk, ltk)) ] --[ Accepted($A, $B, sk) ]->
//                      [ ]
//   rule Reveal_ltk:   [ !Ltk($A, $B, ltk) ] --[ Reveal($A, $B) ]-> [ Out(ltk) ]
//   restriction single_registration:
//     "All A B #i #j. Register(A, B) @ #i & Register(A, B) @ #j ==> #i = #j"
//   lemma session_key_secrecy:
//     "All A B sk #i. Sent(A, B, sk) @ #i ==>
//        not (Ex #j. K(sk) @ #j) | (Ex #r. Reveal(A, B) @ #r)"
//   lemma session_key_secrecy_no_reveal:
//     "All A B sk #i. Sent(A, B, sk) @ #i ==> not (Ex #j. K(sk) @ #j)"
//   lemma executable: exists-trace
//     "Ex A B sk #i #j. Sent(A, B, sk) @ #i & Accepted(A, B, sk) @ #j"
//
// The first lemma holds, the second fails (a trace reveals the long-term key), the third has a
// trace.
#pragma once

#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro {

OpenDiduro keyExchangeTheory();

}  // namespace diduro
