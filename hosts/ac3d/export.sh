#!/usr/bin/env bash
# Exports AC3D models (.ac) through the stand-in modeller and the AC3D plug-in,
# and names the files it wrote.
#   bash hosts/ac3d/export.sh              the shipped examples (examples/ac3d/*.ac)
#   bash hosts/ac3d/export.sh <model.ac>   that model
# The build comes from $ORVEX_BUILD (default build/release), the files go to
# $ORVEX_OUT/ac3d (default out/ac3d): <model>.qgd, the plug-in's log tm_ac3d.log
# and the host's report <model>.report.txt.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ORVEX_BUILD:-$top/build/release}"
out="${ORVEX_OUT:-$top/out}/ac3d"
host="$build/ac3d-standin"
plugin="$build/plugins/orvex_ac3d_to_qgd.p"
# ORVEX_EMULATOR: the emulator that runs the programs of a 32-bit build.
for f in "$host" "$plugin"; do
  if [ ! -f "$f" ]; then
    echo "missing '$f': build first (bash tools/export.sh builds it)" >&2
    exit 1
  fi
done
mkdir -p "$out"

if [ $# -eq 0 ]; then
  models=("$top"/examples/ac3d/*.ac)
else
  models=("$@")
fi

status=0
for model in "${models[@]}"; do
  model="$(cd "$(dirname "$model")" && pwd)/$(basename "$model")"
  name="$(basename "$model")"
  name="${name%.*}"
  target="$out/$name.qgd"
  report="$out/$name.report.txt"
  # The plug-in runs in the output folder: its logs land beside the file. Its
  # log echo on standard output is the same text as tm_ac3d.log.
  if ${ORVEX_EMULATOR:-} "$host" --plugin "$plugin" --cwd "$out" --report "$report" export "$model" "$target" >/dev/null &&
     [ -f "$target" ]; then
    echo "AC3D: $model"
    echo "  wrote $target"
    echo "  log   $out/tm_ac3d.log"
    echo "  host  $report"
  else
    echo "AC3D: export of '$model' failed, see $report and $out/tm_ac3d.log" >&2
    status=1
  fi
done
exit $status
