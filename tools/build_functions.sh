#!/usr/bin/env bash
# Sourced by the README's commands: how each build folder is configured.

# orvex_configure <folder> [cmake options...]: the 64-bit build.
orvex_configure() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# orvex_configure_x32 <folder> <64-bit folder> [cmake options...]: the 32-bit
# build (cmake/toolchain-i386.cmake), whose tests compare its exports with
# those of the 64-bit build in the second folder.
orvex_configure_x32() {
  local dir="$1" peer="$2"; shift 2
  cmake -S . -B "$dir" -G Ninja --toolchain cmake/toolchain-i386.cmake \
    -DORVEX_X64_BUILD="$(cd "$peer" 2>/dev/null && pwd || echo "$PWD/$peer")" "$@" >/dev/null
}
