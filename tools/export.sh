#!/usr/bin/env bash
# The README's first command: installs what is missing, builds, and exports models
# through the stand-in hosts, naming every file written (under out/).
#   bash tools/export.sh              exports the shipped example models
#   bash tools/export.sh <model>      exports one model: an .ac file through the AC3D
#                                     host, a Cinema 4D stand-in scene (.c4dscene)
#                                     through the Cinema 4D host, any other model
#                                     file that Assimp reads through the 3ds Max host
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
source tools/install_deps.sh
orvex_install_missing
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null

# Each stand-in host has hosts/<host>/export.sh: called with no argument it exports
# its shipped examples, with a model path it exports that model; it prints the
# files it wrote.
export ORVEX_BUILD="$top/build/release"
export ORVEX_OUT="$top/out"
mkdir -p "$ORVEX_OUT"
if [ $# -eq 0 ]; then
  for script in hosts/*/export.sh; do
    [ -f "$script" ] && bash "$script"
  done
  exit 0
fi
model="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
case "${model,,}" in
  *.ac) host=ac3d ;;
  *.c4dscene) host=c4d ;;
  *) host=max ;;
esac
if [ ! -f "hosts/$host/export.sh" ]; then
  echo "no stand-in host for '$1' is built yet" >&2
  exit 2
fi
exec bash "hosts/$host/export.sh" "$model"
