#!/usr/bin/env bash
# tools/export.sh run from another folder: a model named relative to the
# caller's folder is found and exported into out/<host>/<model>/ (through the
# given build, as it is), a model that is not there is refused by name; through
# the 64-bit build also a model Assimp reads through the Cinema 4D host, and a
# save whose plug-in kept an error is named as such, not as done.
#   export_script_test.sh <source folder> <build folder> [--x32]
set -euo pipefail
src="$1"
build="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/models/sub"
cp "$src/examples/ac3d/hangar.ac" "$work/models/sub/my hangar.ac"
cd "$work/models"
out="$work/out"
[ "${1:-}" = "--x32" ] && out_top="$out/x32" || out_top="$out"
export_script() {  # export_script <arguments...>: status, output in $work/stdout.txt
  local status=0
  ORVEX_BUILD="$build" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" >"$work/stdout.txt" 2>&1 || status=$?
  return $status
}
said() { grep -qF -- "$1" "$work/stdout.txt" || fail "not said: '$1' in: $(cat "$work/stdout.txt")"; }

folder="$out_top/ac3d/my hangar"
export_script "$@" "sub/my hangar.ac" || fail "export from another folder failed: $(cat "$work/stdout.txt")"
[ -s "$folder/my hangar.qgd" ] || fail "no '$folder/my hangar.qgd': $(cat "$work/stdout.txt")"
for f in "my hangar.qgd" tm_ac3d.log "my hangar.report.txt"; do said "wrote $folder/$f"; done

status=0
export_script "$@" "sub/none.ac" || status=$?
[ "$status" -eq 2 ] || fail "a missing model gave exit status $status"
said "no model file 'sub/none.ac'"

if [ "${1:-}" != "--x32" ]; then
  # Any model Assimp reads, through the Cinema 4D host by the switch.
  cp "$src/examples/max/aircraft.gltf" "$src"/examples/max/aircraft_*.png sub/
  export_script --host c4d sub/aircraft.gltf || fail "the glTF model through the Cinema 4D host: $(cat "$work/stdout.txt")"
  said "wrote $out/c4d/aircraft/aircraft.qgd"
  said "wrote $out/c4d/aircraft/tm-c4d.log"
  # An object without points is a kept error: the files are named, and so are
  # the errors, with status 1.
  printf 'object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\nobject E 5100\n' >sub/holey.c4dscene
  status=0
  export_script sub/holey.c4dscene || status=$?
  [ "$status" -eq 1 ] || fail "a save with a kept error gave exit status $status: $(cat "$work/stdout.txt")"
  said "wrote $out/c4d/holey/holey.qgd"
  said "Cinema 4D: the plug-in reported errors exporting '$work/models/sub/holey.c4dscene'"
  said "  ERROR:  'E' has no points (0) or polygons (0)"
fi
echo "export script: ok"
