#!/usr/bin/env bash
# Checks the code style (.clang-format), builds the project twice (plain with GCC, and
# with ASan and UBSan with Clang, so both compilers build it with warnings as errors) and
# runs every test in both,
# runs tvkix's end-to-end tests once more against a ThreadSanitizer build of it (it scans
# on a second core), then builds the fuzz targets (clang) and runs each briefly over its
# seeds and regressions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TVK_JOBS:-$(nproc)}
# Every C++ file keeps the style of .clang-format (clang-format -i puts it right).
git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror)
# Warnings are errors here and in CI (a plain cmake build only shows them).
bash "$root/scripts/build.sh" build -DTVK_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
bash "$root/scripts/build.sh" build-clang-asan -DTVK_WERROR=ON -DTVK_SANITIZE=ON -DTVK_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
(cd "$root/build-clang-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$root/build-tsan" --target tvkix -j"$jobs"
TVK_BINARY_DIR="$root/build-tsan" TSAN_OPTIONS=halt_on_error=1 \
  "$root/build/tests/test_e2e" --gtest_filter='IndexerScan*:IndexerOptions*:IndexerCompress*' --gtest_brief=1
bash "$root/scripts/fuzz.sh" smoke
