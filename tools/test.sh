#!/usr/bin/env bash
# Installs what is missing (Debian, as root), builds everything and runs every test:
# a normal build, a build under AddressSanitizer + UndefinedBehaviorSanitizer, the
# 32-bit build (its tests run by qemu-i386, its exports compared byte by byte with
# the normal build's), and a bounded run of each libFuzzer target starting from
# its seed files.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

source tools/install_deps.sh
source tools/build_functions.sh
orvex_install_missing

jobs="$(nproc)"
fuzz_seconds="${ORVEX_FUZZ_SECONDS:-60}"

build_and_test() {
  local dir="$1"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

echo "== normal build"
orvex_configure build/ci-release -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/ci-release
echo "== 32-bit build"
orvex_configure_x32 build/ci-release32 build/ci-release -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/ci-release32
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
orvex_configure build/ci-sanitize -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build_and_test build/ci-sanitize

echo "== fuzz targets (${fuzz_seconds} s each)"
CC=clang CXX=clang++ cmake -S . -B build/ci-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_FUZZ=ON >/dev/null
cmake --build build/ci-fuzz -j "$jobs"
pids=()
names=()
for fuzzer in build/ci-fuzz/*_fuzz; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue  # not the corpus folders
  name="$(basename "$fuzzer")"
  corpus="build/ci-fuzz/corpus-$name"
  rm -rf "$corpus"; mkdir -p "$corpus"
  if [ -d "tests/fuzz/seeds/$name" ]; then cp -r "tests/fuzz/seeds/$name/." "$corpus/"; fi
  # Crash and leak reproducers go beside the log, never into the source tree.
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/ci-fuzz/$name-" "$corpus" >"build/ci-fuzz/$name.log" 2>&1 &
  pids+=($!); names+=("$name")
done
passed=0
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "fuzz ${names[$i]}: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/ci-fuzz/${names[$i]}.log" || true))"
  else
    failed=$((failed + 1))
    echo "fuzz ${names[$i]}: FAILED" >&2
    tail -n 60 "build/ci-fuzz/${names[$i]}.log" >&2
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
