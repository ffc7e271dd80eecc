#!/usr/bin/env bash
# Exports models through the 3ds Max stand-in host (orvex-maxhost), the export
# stub and the exporter library of 3ds Max 2017, and names the files it wrote.
#   bash hosts/max/export.sh                 the shipped examples (examples/max/*.gltf)
#   bash hosts/max/export.sh <model>...      those models: any format Assimp reads
#                                            (glTF 2.0, FBX, Collada, OBJ, 3DS, ...)
# The build comes from $ORVEX_BUILD (default build/release). Each model is
# exported in its own folder $ORVEX_OUT/max/<model>/ (default out/max/<model>):
# <model>.qgd and what goes with it (text twin, animation files), the exporter's
# log tm.log and the host's journal <model>.journal.jsonl. The options dialog
# is answered with its default button (Export), as is the summary (Close); the
# exporter keeps its options file in $ORVEX_OUT/max/config.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ORVEX_BUILD:-$top/build/release}"
out="${ORVEX_OUT:-$top/out}/max"
host="$build/orvex-maxhost"
# ORVEX_MAX_STUB names another stub in the build's plug-in folder, ORVEX_EMULATOR
# the emulator that runs the programs of a 32-bit build.
stub="$build/plugins/${ORVEX_MAX_STUB:-orvex-3dsmax-2017-to-qgd-x64.dle}"
for f in "$host" "$stub" "${stub%.dle}.dll"; do
  if [ ! -f "$f" ]; then
    echo "missing '$f': build first (bash tools/export.sh builds it)" >&2
    exit 1
  fi
done
mkdir -p "$out/config"

if [ $# -eq 0 ]; then
  models=("$top"/examples/max/*.gltf)
else
  models=("$@")
fi

status=0
for model in "${models[@]}"; do
  if [ ! -f "$model" ]; then
    echo "3ds Max: no model file '$model'" >&2
    status=1
    continue
  fi
  model="$(cd "$(dirname "$model")" && pwd)/$(basename "$model")"
  name="$(basename "$model")"
  name="${name%.*}"
  work="$out/$name"
  mkdir -p "$work"
  stamp="$(mktemp)"
  report="$work/$name.host.txt"
  # The exporter runs in the model's folder: its log and any scenery place file
  # land there, beside the geometry file.
  if ${ORVEX_EMULATOR:-} "$host" --plugin "$stub" --scene "$model" --file "$work/$name.qgd" --plugcfg "$out/config" \
       --cwd "$work" --journal "$work/$name.journal.jsonl" >"$report" 2>&1 &&
     [ -f "$work/$name.qgd" ]; then
    echo "3ds Max: $model ($(grep -m1 '^result' "$report" || echo 'no result'))"
    find "$work" "$out/config" -type f -newer "$stamp" | sort | while read -r f; do
      echo "  wrote $f"
    done
  else
    echo "3ds Max: export of '$model' failed, see $report" >&2
    sed 's/^/  /' "$report" >&2
    status=1
  fi
  rm -f "$stamp"
done
exit $status
