# Sourced by the front end's shell tests once $orvel is set: `ulimit -v "$vcap"` caps a run at 4 GB
# of address space, except under the address sanitizer, which reserves terabytes of it for its
# shadow memory.
vcap=4000000
if ldd "$orvel" 2>/dev/null | grep -q libasan; then vcap=unlimited; fi
