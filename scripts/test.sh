#!/usr/bin/env bash
# Builds the project twice (plain, and with ASan and UBSan) and runs every test in both,
# then builds the fuzz targets (clang) and runs each briefly over its seeds and regressions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TVK_JOBS:-$(nproc)}
# Warnings are errors here and in CI (a plain cmake build only shows them).
bash "$root/scripts/build.sh" build -DTVK_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs")
bash "$root/scripts/build.sh" build-asan -DTVK_WERROR=ON -DTVK_SANITIZE=ON -DTVK_BENCH=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")
bash "$root/scripts/fuzz.sh" smoke
