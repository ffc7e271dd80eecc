#!/usr/bin/env bash
# Builds everything: the 64-bit build (build/release: every deliverable, the
# stand-in hosts, tests and benchmarks) and the 32-bit build (build/release32:
# the 3ds Max x32 deliverables of 2010, 2012 and 2013, the AC3D plug-in, their
# stand-in hosts, qgd-dump and the tests that run in 32 bits).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
source tools/build_functions.sh
orvex_configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
orvex_configure_x32 build/release32 build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release32 -j "$(nproc)"
