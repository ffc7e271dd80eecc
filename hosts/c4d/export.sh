#!/usr/bin/env bash
# Saves Cinema 4D stand-in scenes (.c4dscene, see hosts/c4d/c4d_scene_text.h)
# through the stand-in host and the R19 plug-in's saver "ORVEX QGD Export 1:1",
# and names the files it wrote.
#   bash hosts/c4d/export.sh                   the shipped examples (examples/c4d/*.c4dscene)
#   bash hosts/c4d/export.sh <scene.c4dscene>  that scene
# The build comes from $ORVEX_BUILD (default build/release), the files go to
# $ORVEX_OUT/c4d/<scene> (default out/c4d/<scene>): <scene>.qgd and its text twin
# (the examples' options file in examples/c4d/plugin turns it on), the plug-in's
# log tm-c4d.log and the host's report <scene>.report.txt.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ORVEX_BUILD:-$top/build/release}"
out="${ORVEX_OUT:-$top/out}/c4d"
host="$build/c4d-standin"
plugin="$build/plugins/orvex-c4d-r19-to-qgd.cdl64"
for f in "$host" "$plugin"; do
  if [ ! -f "$f" ]; then
    echo "missing '$f': build first (bash tools/export.sh builds it)" >&2
    exit 1
  fi
done

if [ $# -eq 0 ]; then
  scenes=("$top"/examples/c4d/*.c4dscene)
else
  scenes=("$@")
fi

status=0
for scene in "${scenes[@]}"; do
  scene="$(cd "$(dirname "$scene")" && pwd)/$(basename "$scene")"
  name="$(basename "$scene")"
  name="${name%.*}"
  folder="$out/$name"
  mkdir -p "$folder"
  # Files of an earlier run would be named again: start from an empty folder.
  rm -f "$folder"/*
  report="$folder/$name.report.txt"
  # The plug-in runs in the scene's output folder, where its log lands; its log
  # echo on standard output is the same text as tm-c4d.log.
  if "$host" --plugin "$plugin" --plugin-dir "$top/examples/c4d/plugin" --cwd "$folder" --report "$report" \
       save 1002962 "$scene" "$folder/$name.qgd" >/dev/null 2>"$folder/$name.stderr.txt"; then
    rm -f "$folder/$name.stderr.txt"
    echo "Cinema 4D: $scene"
    for f in "$folder"/*; do
      echo "  wrote $f"
    done
    [ -f "$folder/$name.qgd" ] || echo "  (no geometry file: the document holds nothing to export)"
  else
    echo "Cinema 4D: save of '$scene' failed, see $report and $folder/$name.stderr.txt" >&2
    status=1
  fi
done
exit $status
