#!/usr/bin/env bash
# Builds and runs every test: the normal build (g++), then the sanitizer build
# (clang, address + undefined) with the fuzz targets, whose short runs are part
# of its test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

echo "== normal build =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKARD5_TESTS=ON -DKARD5_BENCH=ON -DKARD5_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (address + undefined) with fuzz targets =="
CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DKARD5_SANITIZE=ON -DKARD5_FUZZ=ON -DKARD5_TESTS=ON -DKARD5_BENCH=OFF -DKARD5_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== all tests passed =="
