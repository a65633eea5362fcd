#!/usr/bin/env python3
# Re-records the Maude transcripts: runs each command below against the golden module it names
# and writes the reply verbatim. Run it by hand after a change of the module texts.
import subprocess, os, select, sys, time

class M:
    def __init__(self, module):
        self.p = subprocess.Popen(['maude','-no-tecla','-no-banner','-no-advise','-no-wrap','-no-ansi-color','-interactive'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        o,e = self.read()
        assert o=='' and e=='', (o,e)
        o,e = self.call(module)
        assert o == "" and e == "", (o, e)
        self.call('set show timing off .'); self.call('set show command off .')
    def read(self, timeout=60):
        out=b''; err=b''
        t0=time.time()
        while not out.endswith(b'Maude> '):
            r,_,_ = select.select([self.p.stdout, self.p.stderr],[],[], timeout)
            if not r: raise Exception('timeout')
            for f in r:
                d = os.read(f.fileno(), 65536)
                if not d: raise Exception('eof out=%r err=%r'%(out,err))
                if f is self.p.stdout: out+=d
                else: err+=d
        while True:
            r,_,_ = select.select([self.p.stderr],[],[],0)
            if not r: break
            d = os.read(self.p.stderr.fileno(), 65536)
            if not d: break
            err+=d
        return out[:-7].decode(), err.decode()
    def call(self, cmd, timeout=60):
        self.p.stdin.write((cmd+'\n').encode())
        return self.read(timeout)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = HERE
MODOUT = os.path.join(HERE, '..', 'maude-modules')
T = [
 ('free', 'unify-free-binds-to-fresh-range', 'unify in THY : pair(x0:Msg, x1:Fresh) =? pair(f(0), x2:Msg) .'),
 ('free', 'unify-free-no-unifier', 'unify in THY : pair(x0:Msg, x1:Fresh) =? pair(f(0), p(1)) .'),
 ('free', 'unify-ground-equal-empty-substitution', 'unify in THY : f(0) =? f(0) .'),
 ('free', 'unify-occurs-check', 'unify in THY : x0:Msg =? u0xh(x0:Msg) .'),
 ('free', 'unify-identical-sides-renames', 'unify in THY : u0xh(x0:Msg) =? u0xh(x0:Msg) .'),
 ('free', 'unify-system-of-equations', 'unify in THY : pair(x0:Msg, x1:Msg) =? pair(x2:Msg, x2:Msg) /\\ u0xh(x0:Msg) =? u0xh(p(0)) .'),
 ('free', 'unify-node-against-msg-constant', 'unify in THY : x0:Node =? c(1) .'),
 ('free', 'unify-ignores-user-equations', 'unify in THY : u1xsdec(u2xsenc(x0:Msg, p(0)), p(0)) =? f(1) .'),
 ('free', 'variant-unify-user-equation', 'variant unify in THY : u1xsdec(x0:Msg, p(0)) =? f(1) .'),
 ('free', 'variant-unify-no-unifiers', 'variant unify in THY : u1xsdec(x0:Msg, x1:Msg) =? pair(x2:Msg, x0:Msg) .'),
 ('free', 'variant-unify-ground-no-binding-lines', 'variant unify in THY : f(0) =? f(0) .'),
 ('free', 'variants-sdec', 'get variants in THY : u1xsdec(x0:Msg, x1:Msg) .'),
 ('free', 'variants-ground-term', 'get variants in THY : u1xsdec(u2xsenc(f(0), p(1)), p(1)) .'),
 ('free', 'reduce-user-equation', 'reduce in THY : cons(u1xsdec(u2xsenc(f(0), p(1)), p(1)), cons(x0:Node, nil)) .'),
 ('free', 'reduce-already-normal', 'reduce in THY : u1xsdec(x0:Msg, p(1)) .'),
 ('free', 'match-no-match', 'match in THY : pair(x0:Msg, x1:Fresh) <=? pair(p(0), x2:Msg) .'),
 ('free', 'match-list-with-node-variables', 'match in THY : cons(x0:Node, cons(pair(x1:Msg, x2:Fresh), nil)) <=? cons(x3:Node, cons(pair(p(0), x4:Fresh), nil)) .'),
 ('free', 'match-ground-empty-substitution', 'match in THY : f(1) <=? f(1) .'),
 ('free', 'error-unsafe-variable-name', 'unify in THY : pair(#1:Msg, x1:Fresh) =? pair(f(0), f(1)) .'),
 ('free', 'error-unknown-operator', 'unify in THY : nosuchop(x0:Msg) =? f(0) .'),
 ('dh', 'unify-dh-ignores-equations', 'unify in THY : exp(exp(p(0), x0:Msg), x1:Msg) =? exp(p(0), mult(f(0), f(1))) .'),
 ('dh', 'unify-dh-exponent-product', 'unify in THY : exp(p(0), x0:Msg) =? exp(p(0), mult(x1:Msg, x2:Msg)) .'),
 ('dh', 'variant-unify-dh-sixteen', 'variant unify in THY : exp(exp(p(0), x0:Msg), x1:Msg) =? exp(p(0), mult(f(0), f(1))) .'),
 ('dh', 'variants-dh-inverse-pair', 'get variants in THY : cons(x0:Msg, cons(inv(x0:Msg), nil)) .'),
 ('dh', 'variants-dh-fresh-exponent', 'get variants in THY : exp(x0:Msg, x1:Fresh) .'),
 ('dh', 'variants-dh-destructor-template', 'get variants in THY : cons(x0:Msg, cons(x1:Msg, cons(exp(x0:Msg, x1:Msg), nil))) .'),
 ('dh', 'reduce-dh-collects-inverses', 'reduce in THY : mult(f(3), f(1), inv(f(2)), inv(p(1))) .'),
 ('dh', 'reduce-dh-normal-product', 'reduce in THY : mult(f(3), f(1), inv(mult(f(2), p(1)))) .'),
 ('dh', 'match-dh-syntactic', 'match in THY : exp(x0:Msg, x1:Msg) <=? exp(exp(p(1), f(1)), f(2)) .'),
 ('bp', 'reduce-bp-bilinear-map', 'reduce in THY : em(pmult(f(0), p(0)), pmult(f(1), p(1))) .'),
 ('bp', 'variants-bp-pmult-template', 'get variants in THY : cons(x0:Msg, cons(x1:Msg, cons(pmult(x1:Msg, x0:Msg), nil))) .'),
 ('bp', 'unify-bp-comm', 'unify in THY : em(x0:Msg, p(0)) =? em(p(1), x1:Msg) .'),
 ('xor', 'unify-xor-no-ac-unifier', 'unify in THY : xor(x0:Msg, x1:Msg) =? f(1) .'),
 ('xor', 'variant-unify-xor-four', 'variant unify in THY : xor(x0:Msg, x1:Msg) =? f(1) .'),
 ('xor', 'variants-xor', 'get variants in THY : xor(x0:Msg, x1:Msg) .'),
 ('xor', 'reduce-xor-cancels', 'reduce in THY : xor(x0:Msg, f(2), x0:Msg, zero) .'),
 ('multiset', 'unify-multiset-six', 'unify in THY : mun(x0:Msg, x1:Msg) =? mun(p(0), p(1), p(2)) .'),
 ('multiset', 'match-multiset-six', 'match in THY : mun(x0:Msg, x1:Msg) <=? mun(p(0), p(1), p(2)) .'),
 ('multiset', 'reduce-multiset-reorders', 'reduce in THY : mun(f(11), f(2)) .'),
 ('nat', 'unify-nat-specialises-sort', 'unify in THY : tplus(x0:Msg, tone) =? x1:Msg .'),
 ('nat', 'unify-nat-sum', 'unify in THY : tplus(x0:TNat, x1:TNat) =? tplus(tone, tone, n(0)) .'),
 ('nat', 'reduce-nat-ill-sorted-kind', 'reduce in THY : tplus(p(0), tone) .'),
]
mods = sorted({t[0] for t in T})
ms = {k: M(open(os.path.join(MODOUT, k + '.maude')).read()) for k in mods}
for mod, name, cmd in T:
    o,e = ms[mod].call(cmd)
    with open(os.path.join(OUT, name+'.txt'),'w') as f:
        f.write('module: %s\ncommand: %s\n--- stdout\n%s--- stderr\n%s--- end\n' % (mod, cmd, o, e))
    print(name, len(o), repr(e[:80]))
