#!/usr/bin/env bash
# The README's first command: installs what is missing, builds what an export
# needs (the deliverables, the stand-in hosts and qgd-dump; tests and benchmarks
# are left to tools/test.sh), and exports models through the stand-in hosts,
# naming every file written.
#   bash tools/export.sh [--x32] [--host ac3d|c4d|max]            the shipped examples
#   bash tools/export.sh [--x32] [--host ac3d|c4d|max] <model>... those models
# Without --host a model goes by its extension: an .ac file through the AC3D host,
# a Cinema 4D stand-in scene (.c4dscene) through the Cinema 4D host, any other
# model file that Assimp reads through the 3ds Max host. --host c4d sends a model
# Assimp reads through the Cinema 4D host instead (saver "ORVEX QGD Export 1:1");
# without a model, --host exports only that host's examples.
# Each model is exported into its own folder out/<host>/<model>/ (out/x32/... for
# --x32; $ORVEX_OUT instead of out/): <model>.qgd and what goes with it, the
# plug-in's log, the host's report <model>.report.txt and what the host printed,
# <model>.host.txt. An export whose plug-in reported errors is named with those
# errors and makes the status 1, like a failed one; a model that is not there
# gives 2.
# By default the 64-bit hosts and deliverables export (build/release); --x32 exports
# through the 32-bit ones (build/release32: the AC3D plug-in and the 3ds Max 2013
# x32 stub and library, run by qemu-i386; Cinema 4D has no 32-bit plug-in).
# With ORVEX_BUILD set, that build folder is used as it is: nothing is installed
# or built.
set -euo pipefail
x32=0
chosen=""
while [ $# -gt 0 ]; do
  case "$1" in
    --x32) x32=1; shift ;;
    --host)
      case "${2:-}" in
        ac3d|c4d|max) chosen="$2"; shift 2 ;;
        *) echo "--host takes ac3d, c4d or max" >&2; exit 2 ;;
      esac ;;
    --help|-h) sed -n '2,23s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
# Models are named relative to the caller's folder: resolve them before anything
# changes folder.
models=()
for m in "$@"; do
  if [ ! -f "$m" ]; then
    echo "no model file '$m'" >&2
    exit 2
  fi
  models+=("$(cd "$(dirname "$m")" && pwd)/$(basename "$m")")
done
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
build="$ORVEX_BUILD"
out="${ORVEX_OUT:-$top/out}"
emulator=()
max_stub="orvex-3dsmax-2017-to-qgd-x64"
if [ $x32 -eq 1 ]; then
  # This kernel need not run 32-bit programs itself: the emulator goes before
  # every host program.
  emulator=(qemu-i386 -L /)
  max_stub="orvex-3dsmax-2013-to-qgd-x32"
  out="$out/x32"
fi

# The stand-in hosts, one entry each:
#   host | name | deliverables in the build's plugins/ (the first is the plug-in)
#   | the host's command: @MODEL@, @TARGET@, @FOLDER@ (the model's output folder)
#     and @TOP@ (this checkout) stand for paths, one word each
#   | the plug-in's log | what a log line holds when the plug-in reported errors
#   | error lines that are no fault of the model (extended regular expression)
#   | examples
# The Cinema 4D plug-in reads its options from the examples' plug-in folder (it
# turns the text twin on); the 3ds Max exporter keeps its options in the model's
# folder (on its first export there is none yet: the exporter logs that as an
# error and goes on with its defaults) and its dialogs are answered with their
# default buttons.
host_table=(
  "ac3d|AC3D|orvex_ac3d_to_qgd.p|export @MODEL@ @TARGET@|tm_ac3d.log|ERROR:||examples/ac3d/*.ac"
  "c4d|Cinema 4D|orvex-c4d-r19-to-qgd.cdl64|--plugin-dir @TOP@/examples/c4d/plugin save 1002962 @MODEL@ @TARGET@|tm-c4d.log|==== ERROR SUMMARY BEGIN||examples/c4d/*.c4dscene"
  "max|3ds Max|$max_stub.dle $max_stub.dll|--plugcfg @FOLDER@ --scene @MODEL@ --file @TARGET@|tm.log|ERROR:|error loading file '[^']*orvex_qgd_export\\.cfg'|examples/max/*.gltf"
)
hosts=(ac3d c4d max)
# Cinema 4D has no 32-bit release.
[ $x32 -eq 0 ] || hosts=(ac3d max)

entry_of() {  # entry_of <host>: that host's table entry
  local e
  for e in "${host_table[@]}"; do
    [ "${e%%|*}" != "$1" ] || { echo "$e"; return; }
  done
}

# export_model <host> <model>: exports one model through that host into
# out/<host>/<model>/ and names what it wrote; 1 when the export failed or the
# plug-in reported errors.
export_model() {
  local host="$1" model="$2" key name deliverables command log errors not_errors examples
  IFS='|' read -r key name deliverables command log errors not_errors examples <<<"$(entry_of "$host")"
  local program="$build/$host-standin" plugin="" f
  for f in "$program" $deliverables; do
    [ "$f" = "$program" ] || f="$build/plugins/$f"
    [ -n "$plugin" ] || [ "$f" = "$program" ] || plugin="$f"
    if [ ! -f "$f" ]; then
      echo "$name: missing '$f': build first (bash tools/export.sh builds it)" >&2
      return 1
    fi
  done
  local base; base="$(basename "$model")"; base="${base%.*}"
  [ -n "$base" ] || base="$(basename "$model")"
  local folder="$out/$host/$base"
  mkdir -p "$folder"
  # Files of an earlier run would be named again: start from an empty folder.
  rm -f "$folder"/*
  local target="$folder/$base.qgd" words=() w
  for w in $command; do
    w="${w//@MODEL@/$model}"
    w="${w//@TARGET@/$target}"
    w="${w//@FOLDER@/$folder}"
    words+=("${w//@TOP@/$top}")
  done
  # The plug-in runs in the model's folder: its log and any companion files land
  # there, beside the geometry file.
  local status=0
  "${emulator[@]}" "$program" --plugin "$plugin" --cwd "$folder" --report "$folder/$base.report.txt" "${words[@]}" \
    >"$folder/$base.host.txt" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    echo "$name: export of '$model' failed (status $status), see $folder/$base.host.txt" >&2
    sed -n '1,20s/^/  /p' "$folder/$base.host.txt" >&2
    return 1
  fi
  echo "$name: $model"
  for f in "$folder"/*; do
    if [ -f "$f" ]; then echo "  wrote $f"; fi
  done
  # The log's error lines, each once (a Cinema 4D save repeats its kept errors
  # in a summary), without a time stamp.
  local said=""
  if [ -f "$folder/$log" ]; then
    said="$(grep -F -- "$errors" "$folder/$log" | grep -v -E -- "${not_errors:-^$}" || true)"
  fi
  if [ -n "$said" ]; then
    echo "$name: the plug-in reported errors exporting '$model' (see $folder/$log):" >&2
    grep -F 'ERROR:' "$folder/$log" | grep -v -E -- "${not_errors:-^$}" | sed 's/^.*\(ERROR:\)/\1/' |
      awk '!seen[$0]++' | sed -n '1,20s/^/  /p' >&2
    return 1
  fi
  if [ ! -f "$target" ]; then
    echo "$name: '$model' gave no geometry file: nothing in it could be exported, see $folder/$log" >&2
    return 1
  fi
  return 0
}

status=0
if [ ${#models[@]} -eq 0 ]; then
  for host in ${chosen:-${hosts[@]}}; do
    [[ " ${hosts[*]} " == *" $host "* ]] || { echo "no 32-bit stand-in host '$host'" >&2; exit 2; }
    IFS='|' read -r _ _ _ _ _ _ _ examples <<<"$(entry_of "$host")"
    for model in "$top"/$examples; do
      export_model "$host" "$model" || status=1
    done
  done
  exit $status
fi
for model in "${models[@]}"; do
  host="$chosen"
  if [ -z "$host" ]; then
    case "${model,,}" in
      *.ac) host=ac3d ;;
      *.c4dscene) host=c4d ;;
      *) host=max ;;
    esac
  fi
  if [[ " ${hosts[*]} " != *" $host "* ]]; then
    echo "no 32-bit stand-in host for '$model' (Cinema 4D has no 32-bit plug-in)" >&2
    exit 2
  fi
  export_model "$host" "$model" || status=1
done
exit $status
