# Sourced by the front end's shell tests once $orvel is set: `ulimit -v "$vcap"` caps a run at 4 GB
# of address space, except under the address sanitizer, which reserves terabytes of it for its
# shadow memory.
vcap=4000000
# g++ links the sanitizer's runtime as a shared library, clang into the program: look for its
# entry point in the program itself.
if grep -qa __asan_init "$orvel" 2>/dev/null; then vcap=unlimited; fi
