#!/usr/bin/env bash
# The README's first command: installs what is missing, builds what an export
# needs (the deliverables, the stand-in hosts and qgd-dump; tests and benchmarks
# are left to tools/test.sh), and exports models through the stand-in hosts,
# naming every file written (under out/).
#   bash tools/export.sh [--x32]              exports the shipped example models
#   bash tools/export.sh [--x32] <model>      exports one model: an .ac file through
#                                             the AC3D host, a Cinema 4D stand-in scene
#                                             (.c4dscene) through the Cinema 4D host,
#                                             any other model file that Assimp reads
#                                             through the 3ds Max host
# By default the 64-bit hosts and deliverables export (build/release); --x32 exports
# through the 32-bit ones (build/release32: the AC3D plug-in and the 3ds Max 2013
# x32 stub and library, run by qemu-i386; Cinema 4D has no 32-bit plug-in).
# With ORVEX_BUILD set, that build folder is used as it is: nothing is installed
# or built.
set -euo pipefail
x32=0
if [ "${1:-}" = "--x32" ]; then
  x32=1
  shift
fi
# The model is named relative to the caller's folder: resolve it before anything
# changes folder.
model=""
if [ $# -gt 0 ]; then
  if [ ! -f "$1" ]; then
    echo "no model file '$1'" >&2
    exit 2
  fi
  model="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

if [ -z "${ORVEX_BUILD:-}" ]; then
  source tools/install_deps.sh
  source tools/build_functions.sh
  orvex_install_missing
  echo "== building what the export needs (build/release$([ $x32 -eq 0 ] || echo ', build/release32'))"
  orvex_configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build/release -j "$(nproc)" --target orvex_export_programs
  if [ $x32 -eq 1 ]; then
    orvex_configure_x32 build/release32 build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build/release32 -j "$(nproc)" --target orvex_export_programs
  fi
  if [ $x32 -eq 1 ]; then ORVEX_BUILD="$top/build/release32"; else ORVEX_BUILD="$top/build/release"; fi
fi
export ORVEX_BUILD
export ORVEX_OUT="${ORVEX_OUT:-$top/out}"
if [ $x32 -eq 1 ]; then
  # This kernel need not run 32-bit programs itself; the hosts' scripts put
  # the emulator before every program they start.
  export ORVEX_EMULATOR="qemu-i386 -L /"
  export ORVEX_MAX_STUB="orvex-3dsmax-2013-to-qgd-x32.dle"
  export ORVEX_OUT="$ORVEX_OUT/x32"
  hosts=(ac3d max)
else
  hosts=(ac3d c4d max)
fi
mkdir -p "$ORVEX_OUT"

# Each stand-in host has hosts/<host>/export.sh: called with no argument it exports
# its shipped examples, with a model path it exports that model; it prints the
# files it wrote.
if [ -z "$model" ]; then
  status=0
  for host in "${hosts[@]}"; do
    if [ -f "hosts/$host/export.sh" ]; then bash "hosts/$host/export.sh" || status=1; fi
  done
  exit $status
fi
case "${model,,}" in
  *.ac) host=ac3d ;;
  *.c4dscene) host=c4d ;;
  *) host=max ;;
esac
if [[ " ${hosts[*]} " != *" $host "* ]]; then
  echo "no 32-bit stand-in host for '$model' (Cinema 4D has no 32-bit plug-in)" >&2
  exit 2
fi
if [ ! -f "hosts/$host/export.sh" ]; then
  echo "no stand-in host for '$model' is built yet" >&2
  exit 2
fi
exec bash "hosts/$host/export.sh" "$model"
