#!/usr/bin/env bash
# Sets up the machine like run.sh plus what only the tests need, builds the
# program, the tests and the benchmarks (warnings count as errors; after a
# ./run.sh only the tests and benchmarks are compiled), checks the
# format of the files changed, and runs the whole test suite.
#   ./test.sh             the normal build in build/ (tests in build/tests/,
#                         benchmarks in build/bench/)
#   ./test.sh --sanitize  the core, the command line and their tests built
#                         with AddressSanitizer and UndefinedBehaviorSanitizer
#                         in build-sanitize/ (no window, no benchmarks)
#   ./test.sh --thread    the core, the command line and their tests built
#                         with ThreadSanitizer in build-thread/, running the
#                         tests of the code that works on several threads
#   ./test.sh --package   the normal build, then the Debian package
#                         build/package/phoneloc_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_missing_packages "${PHONELOC_PACKAGES[@]}" "${PHONELOC_TEST_PACKAGES[@]}"
case ${1:-} in
  "")
    scripts/check-format.sh
    setup_build build all -DPHONELOC_BUILD_TESTS=ON -DPHONELOC_BUILD_BENCH=ON
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  --sanitize)
    # Every finding ends the program that made it, leaks included, so a
    # program the tests start fails its test as well.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    setup_build build-sanitize all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DPHONELOC_SANITIZE=ON -DPHONELOC_BUILD_GUI=OFF \
      -DPHONELOC_BUILD_TESTS=ON -DPHONELOC_BUILD_BENCH=OFF
    ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
    ;;
  --thread)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    setup_build build-thread all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DPHONELOC_SANITIZE_THREAD=ON -DPHONELOC_BUILD_GUI=OFF \
      -DPHONELOC_BUILD_TESTS=ON -DPHONELOC_BUILD_BENCH=OFF
    # ThreadSanitizer holds a signal back until the thread leaves a blocking
    # call, so a program waiting for a lock is never interrupted: the tests
    # that interrupt one are left to the other builds.
    ctest --test-dir build-thread --output-on-failure -j"$(nproc)" \
      -R 'TaskGroup|Xlsx|Reader|Export|Formats|Lookup|Batch|ParallelLoad|Outputs|Import' -E 'Interrupted'
    ;;
  --package)
    setup_build build all
    cpack --config build/CPackConfig.cmake -G DEB -B build/package
    ;;
  *)
    echo "usage: $0 [--sanitize|--thread|--package]" >&2
    exit 2
    ;;
esac
