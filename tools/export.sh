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
# <model>.host.txt. Only files an export writes are deleted, by their names: an
# earlier export's files that the new one did not write, once it succeeded.
# Two models that would share a folder, a model an export would write over and
# a model whose file name holds '\' are refused before anything is written.
# Exit status: 0 every export answered success and showed no error; 1 an export
# failed or its plug-in showed errors (printed with the export's name), its host
# program ended by a signal or ran out of memory reading the model, or its
# folder cannot be written; 2 bad command line, or a model that is not there,
# that is refused or that the host cannot read; 3 a host program or plug-in
# that is missing or cannot be loaded. With several models, the highest counts.
# By default the 64-bit hosts and deliverables export (build/release); --x32 exports
# through the 32-bit ones (build/release32: the AC3D plug-in and the 3ds Max 2013
# x32 stub and library, run by qemu-i386; Cinema 4D has no 32-bit plug-in).
# With ORVEX_BUILD set, that build folder is used as it is: nothing is installed
# or built.
set -euo pipefail
shopt -s nullglob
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
    --help|-h) sed -n '2,31s/^# \{0,1\}//p' "$0"; exit 0 ;;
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
#   | the files its export may write in the output folder besides the report
#     and the host's output, @BASE@ standing for the model's base name
#   | examples
# The plug-in works in the model's output folder (--cwd), so its log lands
# there. The Cinema 4D plug-in reads its options from the examples' plug-in
# folder (it turns the text twin on); the 3ds Max exporter keeps its options in
# the model's folder (the host forgives the first export's missing options
# file) and its dialogs are answered with their default buttons.
host_table=(
  "ac3d|AC3D|orvex_ac3d_to_qgd.p|export @MODEL@ @TARGET@|@BASE@.qgd tm_ac3d.log tm.log|examples/ac3d/*.ac"
  "c4d|Cinema 4D|orvex-c4d-r19-to-qgd.cdl64|--plugin-dir @TOP@/examples/c4d/plugin save 1002962 @MODEL@ @TARGET@|@BASE@.qgd @BASE@.qgd.txt tm-c4d.log|examples/c4d/*.c4dscene"
  "max|3ds Max|$max_stub.dle $max_stub.dll|--plugcfg @FOLDER@ --scene @MODEL@ --file @TARGET@|@BASE@.qgd @BASE@.qgd.txt @BASE@.tma @BASE@.tma.txt tm.log orvex_qgd_export.cfg|examples/max/*.gltf"
)

entry_of() {  # entry_of <host>: sets entry to that host's table entry
  local e
  for e in "${host_table[@]}"; do
    [ "${e%%|*}" != "$1" ] || { entry="$e"; return; }
  done
}

# fill <template>: sets $filled to the template with every @NAME@ replaced by
# ${fills[NAME]}, in one pass: a replacement is never read again, so a model
# named "@TOP@.ac" stays itself.
declare -A fills=()
fill() {
  local rest="$1" key
  filled=""
  while [[ "$rest" == *@*@* ]]; do
    filled+="${rest%%@*}"
    rest="${rest#*@}"
    key="${rest%%@*}"
    if [ -n "$key" ] && [ -n "${fills[$key]+set}" ]; then
      filled+="${fills[$key]}"
      rest="${rest#*@}"
    else
      filled+="@"
    fi
  done
  filled+="$rest"
}

# outputs_of <host> <base>: sets outputs to the names of every file the host
# may write in the folder of a model with that base name. Besides the host's
# output, these are the only files the script ever deletes.
outputs_of() {
  local key name deliverables command names examples w template=()
  entry_of "$1"
  IFS='|' read -r key name deliverables command names examples <<<"$entry"
  fills=([BASE]="$2")
  outputs=()
  read -r -a template <<<"$names"
  for w in "${template[@]}"; do
    fill "$w"
    outputs+=("$filled")
  done
  outputs+=("$2.report.txt")
}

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
model_names=()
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
  # The plug-ins take '\' for a folder separator, as on Windows: the output
  # folder made from such a name would be another folder to them, anywhere.
  if [[ "${m##*/}" == *\\* ]]; then
    printf '%s\n' "the model file name '$m' holds '\\', which the plug-ins read as a folder separator: rename the file" >&2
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
  model_names+=("$m")
  model_hosts+=("$host")
done
# A model lying where an export writes (its own or another model's) would be
# written over.
for key in "${!folder_of[@]}"; do
  [ -d "$out/$key" ] || continue
  outputs_of "${key%%/*}" "${key#*/}"
  for n in "${outputs[@]}" "${key#*/}.host.txt"; do
    [ -e "$out/$key/$n" ] || continue
    for i in "${!models[@]}"; do
      if [ "$out/$key/$n" -ef "${models[$i]}" ]; then
        echo "the model '${model_names[$i]}' lies where an export writes '$out/$key/$n': move it out of that folder" >&2
        exit 2
      fi
    done
  done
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

# An earlier export's files stay in place while a new export runs, so that a
# failed export leaves them as they were. To tell afterwards which of them the
# export wrote (a write through a temporary file gives a new file, a log is
# rewritten in place, and two writes may fall within one tick of a coarse
# clock), each is first dated back to a fixed day of 1980 that every file
# system can hold: any write gives it the current time. One it did not write
# gets its own time back, or is deleted once the export succeeded. Without a
# reference file of that day no earlier file is dated back, and none deleted.
dated_back="@315705600"
reference="$(mktemp 2>/dev/null)" || reference=""
[ -z "$reference" ] || touch -m -d "$dated_back" -- "$reference" 2>/dev/null || { rm -f -- "$reference"; reference=""; }
declare -A earlier=()  # each earlier file dated back, with its own time
# date_back <file>...: dates those earlier files back, noting their times.
date_back() {
  local times=() i
  [ $# -gt 0 ] && [ -n "$reference" ] || return 0
  # One call for all: forks are what a long list of models costs.
  mapfile -t times < <(stat -L -c '%.9Y' -- "$@" 2>/dev/null)
  # A file that went away meanwhile leaves the times unmatched: keep all.
  [ ${#times[@]} -eq $# ] || return 0
  touch -m -d "$dated_back" -- "$@" 2>/dev/null || true
  for ((i = 1; i <= $#; i++)); do earlier["${!i}"]="${times[i - 1]}"; done
}
# unwritten <file>: whether that file is an earlier one the export left alone.
unwritten() {
  [ -n "${earlier["$1"]+set}" ] && [ -f "$1" ] && ! [ "$1" -nt "$reference" ]
}
# settle_earlier <delete>: the earlier files the export did not write are
# deleted (1) or get their own times back (0).
settle_earlier() {
  local f
  for f in "${!earlier[@]}"; do
    unwritten "$f" || continue
    if [ "$1" -eq 1 ]; then
      rm -f -- "$f"
    else
      touch -m -d "@${earlier["$f"]}" -- "$f" 2>/dev/null || true
    fi
  done
  earlier=()
}
# Interrupted, the script still gives the earlier files their times back.
trap 'settle_earlier 0; [ -z "$reference" ] || rm -f -- "$reference"' EXIT

# export_model <host> <model>: exports one model through that host into
# out/<host>/<model>/ and names what it wrote; its status as the README gives.
export_model() {
  local host="$1" model="$2" key name deliverables command names examples
  entry_of "$host"
  IFS='|' read -r key name deliverables command names examples <<<"$entry"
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
  local outputs=() present=() n
  outputs_of "$host" "$base"
  for n in "${outputs[@]}"; do
    [ ! -f "$folder/$n" ] || present+=("$folder/$n")
  done
  date_back "${present[@]}"
  local target="$folder/$base.qgd" template=() words=() w
  fills=([MODEL]="$model" [TARGET]="$target" [FOLDER]="$folder" [TOP]="$top")
  read -r -a template <<<"$command"
  for w in "${template[@]}"; do
    fill "$w"
    words+=("$filled")
  done
  # Standard output (the plug-in's log echo, what the host printed) goes to
  # the host file; standard error holds the host's messages and the errors the
  # plug-in showed, which are also kept there.
  local status=0 said
  said="$("${emulator[@]}" "$program" --plugin "$plugin" --cwd "$folder" --report "$folder/$base.report.txt" \
    "${words[@]}" 2>&1 >"$folder/$base.host.txt")" || status=$?
  # Under a file-size limit the host file may take no more: the messages are
  # still printed below, and the script must live to say so.
  [ -z "$said" ] || (trap '' XFSZ; printf '%s\n' "$said" >>"$folder/$base.host.txt") 2>/dev/null || true
  echo "$name: $model"
  for n in "${outputs[@]}"; do
    f="$folder/$n"
    [ ! -f "$f" ] || unwritten "$f" || echo "  wrote $f"
  done
  # The script writes the host's output at every export.
  echo "  wrote $folder/$base.host.txt"
  local ended=""
  if [ $status -gt 128 ]; then
    ended="$host-standin ended by signal SIG$(kill -l $status 2>/dev/null || echo $((status - 128)))"
    [ $((status - 128)) -ne "$(kill -l XFSZ)" ] || ended+=" (a file outgrew the file-size limit, ulimit -f)"
    status=1
  elif [ $status -gt 3 ]; then
    ended="$host-standin ended with status $status"
    status=1
  fi
  settle_earlier $((status == 0))
  if [ -n "$ended" ]; then
    echo "$name: export of '$model' failed: $ended" >&2
  elif [ $status -ne 0 ]; then
    echo "$name: export of '$model' failed (status $status)$([ -z "$said" ] || echo :)" >&2
  fi
  [ $status -eq 0 ] || [ -z "$said" ] || printf '%s\n' "$said" | sed -e "s/^$host-standin: //" -e '1,20!d' -e 's/^/  /' >&2
  return $status
}

status=0
record() {  # record <status>: the highest status counts
  [ "$1" -le "$status" ] || status="$1"
}
if [ ${#models[@]} -eq 0 ]; then
  for host in ${chosen:-${hosts[@]}}; do
    entry_of "$host"
    IFS='|' read -r _ _ _ _ _ examples <<<"$entry"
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
