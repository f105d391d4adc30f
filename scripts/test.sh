#!/usr/bin/env bash
# The whole test suite: installs what it needs, checks formatting, builds the project with
# AddressSanitizer + UndefinedBehaviorSanitizer and runs every test, builds the plug-in core
# for 32-bit and runs its unit tests there, builds the plug-in core and its unit tests with clang
# and runs them, cross-builds the plug-in DLL for 32-bit Windows and runs its tests under Wine,
# plays one project from eight threads and decodes ahead under ThreadSanitizer, and runs each
# fuzz target for a bounded time from a fixed seed, so that a run explores the same inputs on
# every machine (CLIPROW_FUZZ_SECONDS and CLIPROW_FUZZ_SEED change both, for longer searches).
# CLIPROW_JOBS sets the parallel jobs of the builds and tests (default: one per core).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CLIPROW_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${CLIPROW_FUZZ_SECONDS:-30}
fuzz_seed=${CLIPROW_FUZZ_SEED:-1}

scripts/install-deps.sh --test

echo "== formatting"
scripts/check-format.sh

echo "== include floors"
scripts/check-floors.sh

echo "== build (ASan + UBSan)"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCLIPROW_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build/asan -j"$jobs"

echo "== tests (ASan + UBSan)"
# intercept_tls_get_addr=0: the sanitizer runtime's tracking of dynamic TLS blocks can mistake
# glibc 2.36's blocks for an older layout, and the leak check at exit then scans a bogus range and
# dies in its thread stopper ("Tracer caught signal 11"; google/sanitizers#1322). Seen a few times
# in a hundred crix runs under load, after the test had passed. Static TLS, stacks and the heap
# are still scanned.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 600

echo "== 32-bit plug-in core"
cmake -S . -B build/m32 -DCMAKE_BUILD_TYPE=Debug -DCLIPROW_CORE_ONLY=ON \
    -DCLIPROW_GTEST_FROM_SOURCE=ON -DCLIPROW_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 \
    -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
    -DTINYXML2_LIBRARY=/usr/lib/i386-linux-gnu/libtinyxml2.so >/dev/null
cmake --build build/m32 -j"$jobs"
ctest --test-dir build/m32 --output-on-failure -j"$jobs" --timeout 600

echo "== plug-in core unit tests (clang)"
CC=clang CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=Debug -DCLIPROW_CORE_ONLY=ON \
    >/dev/null
cmake --build build/clang -j"$jobs"
ctest --test-dir build/clang --output-on-failure -j"$jobs" --timeout 600

echo "== 32-bit Windows DLL (MinGW-w64, tests under Wine)"
CLIPROW_JOBS="$jobs" scripts/build-windows.sh --test

echo "== ThreadSanitizer: one project played from 8 threads, decoding ahead on a thread"
# Only the tests of threads run here (one project played from eight threads; sources that
# decode ahead, read, sought and released meanwhile, on sound, whose decoder has no threads of
# its own; the stepping thread itself and the pool of such threads; pictures converted ahead by
# the pool, released while waiting or being converted, and their source released meanwhile);
# the rest of the suite runs under ASan above. Parameterised suites are named with their
# prefix ("Threads/BackgroundStepsTest"), hence the leading '*'.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCLIPROW_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-O1 -fsanitize=thread" -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    >/dev/null
cmake --build build/tsan -j"$jobs" --target integration_host integration_zentro cliprow-testmedia
build/tsan/bin/cliprow-testmedia build/tsan/testmedia >/dev/null
# No suppressions: none of the system libraries it reaches (FFmpeg, libass, fontconfig) has
# given a report here; add one only for a report that lies wholly inside such a library.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    build/tsan/bin/integration_host \
    --gtest_filter='ThreadedPlayback.*:*DecodeAheadReleaseTest.*SoundOnly:*DecodeAheadTest.*AudioOnlyClip:*DecodeAheadTest.*AudioSelectionOfAacClip:*BackgroundStepsTest.*:StepThreadsTest.*:ConvertedAhead.*'
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    build/tsan/bin/integration_zentro --gtest_filter='ConversionAhead.*'

echo "== fuzzing (${fuzz_seconds}s per target, seed ${fuzz_seed})"
# The whole project, host included: several targets play through the reference host.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCLIPROW_BUILD_TESTS=OFF -DCLIPROW_BUILD_BENCH=OFF -DCLIPROW_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs"
for target in build/fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="fuzz/seeds/${name#fuzz_}"
    [ -d "$seeds" ] || seeds="" # a target may start from an empty corpus
    echo "-- $name"
    LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp" \
    "$target" -seed="$fuzz_seed" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" $seeds 2>"build/fuzz/$name.log" \
        || { tail -n 60 "build/fuzz/$name.log"; echo "fuzz target $name failed"; exit 1; }
done

echo "== all test stages passed"
