#!/usr/bin/env bash
# The README's first command: installs what is missing, builds what an export
# needs (the deliverables, the stand-in hosts and qgd-dump; tests and benchmarks
# are left to tools/test.sh), and exports models through the stand-in hosts,
# naming every file written.
#   bash tools/export.sh [--x32] [--host ac3d|c4d|max]                 the shipped examples
#   bash tools/export.sh [--x32] [--host ac3d|c4d|max] [--] <model>... those models
# Without --host a model goes by its extension: an .ac file through the AC3D host,
# a Cinema 4D stand-in scene (.c4dscene) through the Cinema 4D host, any other
# model file that Assimp reads through the 3ds Max host. --host c4d sends a model
# Assimp reads through the Cinema 4D host instead (saver "ORVEX QGD Export 1:1");
# without a model, --host exports only that host's examples. "--" ends the
# options, for a model whose name starts with '-'.
# Each model is exported into its own folder out/<host>/<model>/ (out/x32/... for
# --x32; $ORVEX_OUT instead of out/): <model>.qgd and what goes with it, the
# plug-in's log, the host's report <model>.report.txt and what the host printed,
# <model>.host.txt. Two models that would share a folder are refused before
# anything is written.
# Exit status: 0 every export answered success and showed no error; 1 an export
# failed or its plug-in showed errors (printed with the export's name), or its
# folder cannot be written; 2 bad command line, or a model that is not there or
# that the host cannot read; 3 a host program or plug-in that is missing or
# cannot be loaded. With several models, the highest status counts.
# By default the 64-bit hosts and deliverables export (build/release); --x32 exports
# through the 32-bit ones (build/release32: the AC3D plug-in and the 3ds Max 2013
# x32 stub and library, run by qemu-i386; Cinema 4D has no 32-bit plug-in).
# With ORVEX_BUILD set, that build folder is used as it is: nothing is installed
# or built.
set -euo pipefail
# A '&' in a replacement text is the text itself, never the matched pattern.
shopt -u patsub_replacement 2>/dev/null || true
# Hidden files are files too (a model "...ac" writes "...ac.qgd").
shopt -s dotglob nullglob
unset CDPATH
x32=0
chosen=""
usage() { echo "usage: bash tools/export.sh [--x32] [--host ac3d|c4d|max] [--] [model...] (--help)" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --x32) x32=1; shift ;;
    --host)
      case "${2:-}" in
        ac3d|c4d|max) chosen="$2"; shift 2 ;;
        *) echo "--host takes ac3d, c4d or max" >&2; usage ;;
      esac ;;
    --help|-h) sed -n '2,28s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --) shift; break ;;
    -?*) echo "unknown option '$1'" >&2; usage ;;
    *) break ;;
  esac
done
hosts=(ac3d c4d max)
# Cinema 4D has no 32-bit release.
[ $x32 -eq 0 ] || hosts=(ac3d max)
if [ -n "$chosen" ] && [[ " ${hosts[*]} " != *" $chosen "* ]]; then
  echo "no 32-bit stand-in host '$chosen' (Cinema 4D has no 32-bit plug-in)" >&2
  exit 2
fi

# The folder a model's files go in: its file name without the extension (the
# whole name when that would leave nothing, "." or "..").
base_of() {
  local name base
  name="$(basename -- "$1")"
  base="${name%.*}"
  case "$base" in "" | . | ..) base="$name" ;; esac
  printf '%s' "$base"
}

# Models are named relative to the caller's folder, and so is $ORVEX_OUT:
# resolve them before anything changes folder, and refuse what cannot be
# exported before anything is written.
top="$(cd -- "$(dirname -- "$0")/.." && pwd)"
out="${ORVEX_OUT:-$top/out}"
[[ "$out" == /* ]] || out="$PWD/$out"
[ $x32 -eq 0 ] || out="$out/x32"
[ -z "${ORVEX_BUILD:-}" ] || [[ "$ORVEX_BUILD" == /* ]] || ORVEX_BUILD="$PWD/$ORVEX_BUILD"
models=()
model_hosts=()
declare -A folder_of=()
for m in "$@"; do
  if [ ! -f "$m" ]; then
    echo "no model file '$m'" >&2
    exit 2
  fi
  if [ ! -r "$m" ]; then
    echo "cannot read the model file '$m'" >&2
    exit 2
  fi
  path="$(cd -- "$(dirname -- "$m")" && pwd)/$(basename -- "$m")"
  host="$chosen"
  if [ -z "$host" ]; then
    case "${path,,}" in
      *.ac) host=ac3d ;;
      *.c4dscene) host=c4d ;;
      *) host=max ;;
    esac
  fi
  if [[ " ${hosts[*]} " != *" $host "* ]]; then
    echo "no 32-bit stand-in host for '$m' (Cinema 4D has no 32-bit plug-in)" >&2
    exit 2
  fi
  key="$host/$(base_of "$path")"
  if [ -n "${folder_of[$key]:-}" ]; then
    echo "'${folder_of[$key]}' and '$m' would both be exported into '$out/$key': export them one at a time" >&2
    exit 2
  fi
  folder_of[$key]="$m"
  models+=("$path")
  model_hosts+=("$host")
done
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
if [ ! -d "$ORVEX_BUILD" ]; then
  echo "no build folder '$ORVEX_BUILD'" >&2
  exit 3
fi
build="$ORVEX_BUILD"
emulator=()
max_stub="orvex-3dsmax-2017-to-qgd-x64"
if [ $x32 -eq 1 ]; then
  # This kernel need not run 32-bit programs itself: the emulator goes before
  # every host program.
  emulator=(qemu-i386 -L /)
  max_stub="orvex-3dsmax-2013-to-qgd-x32"
fi

# The stand-in hosts, one entry each:
#   host | name | deliverables in the build's plugins/ (the first is the plug-in)
#   | the host's command: @MODEL@, @TARGET@, @FOLDER@ (the model's output folder)
#     and @TOP@ (this checkout) stand for paths
#   | examples
# The plug-in works in the model's output folder (--cwd), so its log lands
# there. The Cinema 4D plug-in reads its options from the examples' plug-in
# folder (it turns the text twin on); the 3ds Max exporter keeps its options in
# the model's folder (the host forgives the first export's missing options
# file) and its dialogs are answered with their default buttons.
host_table=(
  "ac3d|AC3D|orvex_ac3d_to_qgd.p|export @MODEL@ @TARGET@|examples/ac3d/*.ac"
  "c4d|Cinema 4D|orvex-c4d-r19-to-qgd.cdl64|--plugin-dir @TOP@/examples/c4d/plugin save 1002962 @MODEL@ @TARGET@|examples/c4d/*.c4dscene"
  "max|3ds Max|$max_stub.dle $max_stub.dll|--plugcfg @FOLDER@ --scene @MODEL@ --file @TARGET@|examples/max/*.gltf"
)

entry_of() {  # entry_of <host>: that host's table entry
  local e
  for e in "${host_table[@]}"; do
    [ "${e%%|*}" != "$1" ] || { echo "$e"; return; }
  done
}

# export_model <host> <model>: exports one model through that host into
# out/<host>/<model>/ and names what it wrote; its status as the README gives.
export_model() {
  local host="$1" model="$2" key name deliverables command examples
  IFS='|' read -r key name deliverables command examples <<<"$(entry_of "$host")"
  local program="$build/$host-standin" plugin="" f
  for f in "$program" $deliverables; do
    [ "$f" = "$program" ] || f="$build/plugins/$f"
    [ -n "$plugin" ] || [ "$f" = "$program" ] || plugin="$f"
    if [ ! -f "$f" ]; then
      echo "$name: missing '$f': build first (bash tools/export.sh builds it)" >&2
      return 3
    fi
  done
  local base folder
  base="$(base_of "$model")"
  folder="$out/$host/$base"
  if ! mkdir -p -- "$folder" 2>/dev/null || ! (: >"$folder/$base.host.txt") 2>/dev/null; then
    echo "$name: cannot write into the output folder '$folder'" >&2
    return 1
  fi
  # Files of an earlier run would be named again: start from an empty folder
  # (its files only, nothing outside it).
  find "$folder" -mindepth 1 -maxdepth 1 -type f -delete
  local target="$folder/$base.qgd" template=() words=() w
  read -r -a template <<<"$command"
  for w in "${template[@]}"; do
    w="${w//@MODEL@/"$model"}"
    w="${w//@TARGET@/"$target"}"
    w="${w//@FOLDER@/"$folder"}"
    words+=("${w//@TOP@/"$top"}")
  done
  # Standard output (the plug-in's log echo, what the host printed) goes to
  # the host file; standard error holds the host's messages and the errors the
  # plug-in showed, which are also kept there.
  local status=0 said
  said="$("${emulator[@]}" "$program" --plugin "$plugin" --cwd "$folder" --report "$folder/$base.report.txt" \
    "${words[@]}" 2>&1 >"$folder/$base.host.txt")" || status=$?
  [ -z "$said" ] || printf '%s\n' "$said" >>"$folder/$base.host.txt"
  echo "$name: $model"
  for f in "$folder"/*; do
    if [ -f "$f" ]; then echo "  wrote $f"; fi
  done
  if [ $status -ne 0 ]; then
    echo "$name: export of '$model' failed (status $status)$([ -z "$said" ] || echo :)" >&2
    [ -z "$said" ] || printf '%s\n' "$said" | sed -e "s/^$host-standin: //" -e '1,20!d' -e 's/^/  /' >&2
  fi
  return $status
}

status=0
record() {  # record <status>: the highest status counts
  [ "$1" -le "$status" ] || status="$1"
}
if [ ${#models[@]} -eq 0 ]; then
  for host in ${chosen:-${hosts[@]}}; do
    IFS='|' read -r _ _ _ _ examples <<<"$(entry_of "$host")"
    for model in "$top"/$examples; do
      s=0
      export_model "$host" "$model" || s=$?
      record $s
    done
  done
  exit $status
fi
for i in "${!models[@]}"; do
  s=0
  export_model "${model_hosts[$i]}" "${models[$i]}" || s=$?
  record $s
done
exit $status
