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
# <model>.host.txt. An export runs in a staging folder of its own,
# out/.staging/<host>/<model>/; only once it succeeded are its files renamed
# into the output folder, and the earlier export's files it did not write
# deleted by their names; a rename that fails is undone where the file system
# allows, and otherwise its failure line names which files are of which export.
# A failed export leaves the earlier one as it was and its own files in
# out/failed/<host>/<model>/, which its failure line names. A stopped export
# (INT, TERM, HUP) removes its staging folder and ends by that signal.
# Two models that would share a folder, a model an export would write over or
# that lies anywhere under out/.staging or out/failed, a model whose name holds
# '\' or a control character or leaves no room for its report's name
# (<model>.report.txt within the output folder's longest file name, 255 bytes
# on most file systems), and an output folder whose path holds '\' are
# refused before anything is written.
# Exit status: 0 every export answered success and showed no error; 1 an export
# failed or its plug-in showed errors (printed with the export's name), its host
# program ended by a signal or ran out of memory reading the model, its folder
# cannot be written, or a link or file lies at the model's folder
# out/<host>/<model> or where the script keeps its own folders (out/.staging,
# out/failed and those under them); 2 bad command line, or a model that is not
# there, that is refused or that the host cannot read; 3 a host program or
# plug-in that is missing or cannot be loaded. With several models, the
# highest counts.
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
    --help|-h) sed -n '2,/^set /s/^# \{0,1\}//p' "$0"; exit 0 ;;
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
#   | the host's command: @MODEL@, @TARGET@, @FOLDER@ (the folder the export
#     runs in) and @TOP@ (this checkout) stand for paths
#   | the files its export may write in the output folder besides the report
#     and the host's output, @BASE@ standing for the model's base name
#   | of those, the files the plug-in also reads: copied from the output folder
#     into the staging folder before the export
#   | examples
# The plug-in works in the export's staging folder (--cwd), so its log lands
# there. The Cinema 4D plug-in reads its options from the examples' plug-in
# folder (it turns the text twin on); the 3ds Max exporter keeps its options in
# the model's folder (the host forgives the first export's missing options
# file) and its dialogs are answered with their default buttons.
host_table=(
  "ac3d|AC3D|orvex_ac3d_to_qgd.p|export @MODEL@ @TARGET@|@BASE@.qgd tm_ac3d.log tm.log||examples/ac3d/*.ac"
  "c4d|Cinema 4D|orvex-c4d-r19-to-qgd.cdl64|--plugin-dir @TOP@/examples/c4d/plugin save 1002962 @MODEL@ @TARGET@|@BASE@.qgd @BASE@.qgd.txt tm-c4d.log||examples/c4d/*.c4dscene"
  "max|3ds Max|$max_stub.dle $max_stub.dll|--plugcfg @FOLDER@ --scene @MODEL@ --file @TARGET@|@BASE@.qgd @BASE@.qgd.txt @BASE@.tma @BASE@.tma.txt tm.log orvex_qgd_export.cfg|orvex_qgd_export.cfg|examples/max/*.gltf"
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
# may write in the folder of a model with that base name, the host's output
# last. These are the only files the script ever deletes from an output folder.
outputs_of() {
  local key name deliverables command names carried examples w template=()
  entry_of "$1"
  IFS='|' read -r key name deliverables command names carried examples <<<"$entry"
  fills=([BASE]="$2")
  outputs=()
  read -r -a template <<<"$names"
  for w in "${template[@]}"; do
    fill "$w"
    outputs+=("$filled")
  done
  outputs+=("$2.report.txt" "$2.host.txt")
}

# The folder a model's files go in: its file name without the extension (the
# whole name when that would leave nothing, "." or ".."). No command
# substitution: it would drop a name's trailing newlines.
base_of() {
  local name="${1##*/}"
  base="${name%.*}"
  case "$base" in "" | . | ..) base="$name" ;; esac
}

# absolute_folder <folder>: sets folder_path to that folder's absolute path
# with a '/' after it (which keeps a trailing newline of its name whole).
absolute_folder() {
  folder_path="$(cd -- "$1" && printf '%s/' "${PWD%/}")"
}

# bytes_of <text>: sets bytes to its length in bytes, whatever the locale (a
# locale switched inside the script would have bash warn of one it lacks).
bytes_of() {
  bytes="$(printf '%s' "$1" | LC_ALL=C wc -c)"
}

# name_max_of <folder>: sets name_max to the longest file name, in bytes, that
# the file system of that folder (or of its nearest existing parent) takes;
# through a link to another file system, that one's.
declare -A name_maxes=()
name_max_of() {
  local d="$1"
  while [ ! -d "$d" ] && [[ "$d" == /?* ]]; do d="${d%/*}"; done
  [ -n "$d" ] || d=/
  if [ -z "${name_maxes[$d]:-}" ]; then
    name_maxes[$d]="$(getconf NAME_MAX "$d" 2>/dev/null)" || true
    [[ "${name_maxes[$d]}" =~ ^[1-9][0-9]*$ ]] || name_maxes[$d]=255
  fi
  name_max="${name_maxes[$d]}"
}

# Models are named relative to the caller's folder, and so is $ORVEX_OUT:
# resolve them before anything changes folder, and refuse what cannot be
# exported before anything is written.
script_folder=.
[[ "$0" != */* ]] || script_folder="${0%/*}"
absolute_folder "$script_folder/.."
top="${folder_path%/}"
out="${ORVEX_OUT:-$top/out}"
[[ "$out" == /* ]] || out="$PWD/$out"
[ $x32 -eq 0 ] || out="$out/x32"
# The plug-ins take '\' for a folder separator, as on Windows: they would write
# into another folder, anywhere.
if [[ "$out" == *\\* ]]; then
  printf '%s\n' "the output folder '$out' holds '\\', which the plug-ins read as a folder separator: set ORVEX_OUT to another folder" >&2
  exit 2
fi
[ -z "${ORVEX_BUILD:-}" ] || [[ "$ORVEX_BUILD" == /* ]] || ORVEX_BUILD="$PWD/$ORVEX_BUILD"
models=()
model_names=()
model_hosts=()
declare -A folder_of=()
for m in "$@"; do
  if [[ "$m" == *[[:cntrl:]]* ]]; then
    printf '%s\n' "the model file name $(printf '%q' "$m") holds a newline or another control character: rename the file" >&2
    exit 2
  fi
  if [ ! -f "$m" ]; then
    echo "no model file '$m'" >&2
    exit 2
  fi
  if [ ! -r "$m" ]; then
    echo "cannot read the model file '$m'" >&2
    exit 2
  fi
  if [[ "${m##*/}" == *\\* ]]; then
    printf '%s\n' "the model file name '$m' holds '\\', which the plug-ins read as a folder separator: rename the file" >&2
    exit 2
  fi
  model_folder=.
  [[ "$m" != */* ]] || model_folder="${m%/*}"
  absolute_folder "${model_folder:-/}"
  path="$folder_path${m##*/}"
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
  base_of "$path"
  key="$host/$base"
  # Every name the export makes from the model's (its folders, its files) must
  # fit the output folder's file system: refused before anything is written.
  outputs_of "$host" "$base"
  name_max_of "$out/$host"
  longest="|0"
  for n in "$base" "${outputs[@]}"; do
    bytes_of "$n"
    [ "$bytes" -le "${longest##*|}" ] || longest="$n|$bytes"
  done
  if [ "${longest##*|}" -gt "$name_max" ]; then
    printf '%s\n' "the model file name '$m' is too long: '${longest%|*}', made from it, would be ${longest##*|} bytes, more than the $name_max bytes a file name may have in the output folder: rename the file" >&2
    exit 2
  fi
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
# written over; one in the script's own folders (out/.staging, the earlier
# files kept under it, out/failed), whichever model's, would be removed with
# them. Found by the file itself, however the model or the folder is reached.
refuse_model_at() {  # refuse_model_at <file>: refused if a model lies there
  local i
  for i in "${!models[@]}"; do
    if [ "$1" -ef "${models[$i]}" ]; then
      printf '%s\n' "the model '${model_names[$i]}' lies where an export writes '$1': move it out of that folder" >&2
      exit 2
    fi
  done
}
if [ ${#models[@]} -ne 0 ]; then
  for key in "${!folder_of[@]}"; do
    if [ -d "$out/$key" ]; then
      outputs_of "${key%%/*}" "${key#*/}"
      for n in "${outputs[@]}"; do
        [ ! -e "$out/$key/$n" ] || refuse_model_at "$out/$key/$n"
      done
    fi
  done
  for d in "$out/.staging" "$out/failed"; do
    [ -d "$d" ] || continue
    while IFS= read -r -d '' f; do refuse_model_at "$f"; done < <(find "$d" -type f -print0 2>/dev/null)
  done
fi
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

# An export never writes into its output folder while it runs: it runs in a
# staging folder of its own beside it (out/.staging/<host>/<model>/, on the same
# file system), and only once it succeeded are its files renamed over the
# earlier export's, so that any hard link to an earlier file keeps its bytes
# and times, and a failed or stopped export leaves the earlier one as it was.
# Before the renames, each earlier file they replace or remove is kept as a
# hard link in out/.staging/earlier/<host>/<model>/, so that a rename that
# fails partway can be undone. A failed export's staging folder becomes
# out/failed/<host>/<model>/. These lie where no model's output folder can be
# (no host is named ".staging" or "failed", none "earlier"), and only an export
# of that model, holding the lock on its output folder, removes them: a
# staging folder left by a killed script is removed by the next export of its
# model. They must be real folders inside the output folder, and so must the
# model's folder out/<host>/<model>/, which must not lie in them: the script
# never makes, writes or removes anything through a link it did not make.
staging=""    # the staging folder of the export under way, removed if stopped
earlier=""    # the folder of its earlier files' links, removed with it
swapping=""   # set while files are renamed into an output folder
deferred=""   # a signal that came meanwhile
remove_staging() {
  [ -z "$staging" ] || prune "$staging"
  [ -z "$earlier" ] || prune "$earlier"
  staging=""
  earlier=""
}
# No command substitution or other subshell runs while these traps are set:
# a subshell that a signal reaches while it starts can run the trap in the
# middle of parsing, and bash then prints a syntax error of its own and ends
# with status 2. Outputs go through a file in the staging folder instead.
stopped() {  # stopped <signal>: the script ends by that signal, its staging folder gone
  # A subshell (a part of a pipeline) that runs the trap ends by the signal
  # and leaves the cleanup to the script.
  if [ "$BASHPID" != $$ ]; then
    trap - "$1"
    kill -s "$1" "$BASHPID"
    return
  fi
  if [ -n "$swapping" ]; then
    deferred="$1"
    return
  fi
  # What the cleanup runs must not be stopped by a second signal.
  trap '' INT TERM HUP
  remove_staging
  trap - "$1" EXIT
  kill -s "$1" $$
}

# is_ours <folder>: true if that folder is missing or a real folder, not a link
# (to a folder anywhere) or a file.
is_ours() {
  [ ! -L "$1" ] && { [ ! -e "$1" ] || [ -d "$1" ]; }
}

# own_folder <top> <name>...: makes <top>/<name>/... one level at a time, each
# a real folder and no link; false if one is not.
own_folder() {
  local d="$1" n
  shift
  for n in "$@"; do
    d+="/$n"
    is_ours "$d" || return 1
    [ -d "$d" ] || steady mkdir -- "$d" || true
    [ -d "$d" ] && [ ! -L "$d" ] || return 1
  done
}

# The commands of the swap, of its undo and of the cleanup after it: a signal
# to the script's process group may kill one of them, and the script, which
# waits with that signal until the swap is whole, runs it again.
steady() {  # steady <command...>: its status, once not killed by a signal
  local try s
  for try in 1 2 3 4 5 6 7 8; do
    s=0
    "$@" 2>/dev/null || s=$?
    [ $s -gt 128 ] || break
  done
  return $s
}
rename() {  # rename <from> <to>: true once <from> is gone to <to>
  local try s
  for try in 1 2 3 4 5 6 7 8; do
    s=0
    mv -f -T -- "$1" "$2" 2>/dev/null || s=$?
    [ $s -ne 0 ] && { [ -e "$1" ] || [ -L "$1" ]; } || return 0
    [ $s -gt 128 ] || break
  done
  return $s
}

# remove_own <folder>: removes that folder of the script's under out/; false,
# removing nothing, if it or a folder between it and out/ is a link.
remove_own() {
  local d="$1"
  while [ "$d" != "$out" ]; do
    [ ! -L "$d" ] || return 1
    d="${d%/*}"
  done
  [ ! -d "$1" ] || steady rm -rf -- "$1"
}

# prune <folder>: removes that folder of the script's and its parents up to
# out/, as far as they are empty; nothing through a link.
prune() {
  local d="$1"
  remove_own "$d" || return 0
  d="${d%/*}"
  # A parent not made yet (a signal came between two levels) is passed over,
  # and so is one gone already: a signal can kill rmdir once it removed it.
  while [ "$d" != "$out" ]; do
    [ ! -e "$d" ] || steady rmdir -- "$d" || [ ! -e "$d" ] || break
    d="${d%/*}"
  done
}

# read_out <file>: sets read to the file's text without its trailing newlines
# (as a command substitution would).
read_out() {
  read=""
  IFS= read -r -d '' read <"$1" || true
  while [[ "$read" == *$'\n' ]]; do read="${read%$'\n'}"; done
}

# export_model <host> <model>: exports one model through that host into
# out/<host>/<model>/ and names what it wrote; its status as the README gives.
export_model() {
  local host="$1" model="$2" key name deliverables command names carried examples
  entry_of "$host"
  IFS='|' read -r key name deliverables command names carried examples <<<"$entry"
  local program="$build/$host-standin" plugin="" f n
  for f in "$program" $deliverables; do
    [ "$f" = "$program" ] || f="$build/plugins/$f"
    [ -n "$plugin" ] || [ "$f" = "$program" ] || plugin="$f"
    if [ ! -f "$f" ]; then
      echo "$name: missing '$f': build first (bash tools/export.sh builds it)" >&2
      return 3
    fi
  done
  local base
  base_of "$model"
  local folder="$out/$host/$base" park="$out/.staging/$host/$base" failed="$out/failed/$host/$base"
  local aside="$out/.staging/earlier/$host/$base"
  local outputs=() own=()
  outputs_of "$host" "$base"
  own=("$out/.staging" "${park%/*}" "$park" "${aside%/*/*}" "${aside%/*}" "$aside" "$out/failed" "${failed%/*}" "$failed")
  # A link at the model's folder or where the script keeps its own folders
  # would have it make, write and remove files (the earlier export's, by their
  # names) wherever that link leads: refused before anything is made.
  not_ours() {  # true, naming it, if one of those folders is a link or no folder
    if ! is_ours "$folder"; then
      echo "$name: cannot export '$model': '$folder' is a link or not a folder, where its output folder goes: remove it" >&2
      return 0
    fi
    for f in "${own[@]}"; do
      if ! is_ours "$f"; then
        echo "$name: cannot export '$model': '$f' is a link or not a folder, where the script keeps its own folders: remove it" >&2
        return 0
      fi
    done
    # Nor may the model's folder lie in those folders, by a link at out/<host>
    # (one leading back to out/ and a model named ".staging", say).
    local up="$folder" unmade="" i
    [ -d "$up" ] || { up="${folder%/*}"; unmade=1; }
    for ((i = 0; i < 256; i++)); do
      [ -d "$up" ] && [ ! "$up" -ef / ] || return 1
      [ ! "$up" -ef "$out/.staging" ] && [ ! "$up" -ef "$out/failed" ] || break
      if [ "$up" -ef "$out" ]; then
        [ -n "$unmade" ] && [ $i -eq 0 ] && { [ "${folder##*/}" = .staging ] || [ "${folder##*/}" = failed ]; } || return 1
        break
      fi
      up+="/.."
    done
    [ $i -lt 256 ] || return 1
    echo "$name: cannot export '$model': its output folder '$folder' lies in the script's own folders in '$out': remove the link that leads there" >&2
    return 0
  }
  ! not_ours || return 1
  # Everything that keeps the export from being renamed into its folder is
  # found before it runs. Two exports of one model take turns, holding the
  # output folder open; one that finds the folder it waited for removed (by a
  # failed first export, which made it) makes it again. The folders this
  # export made go again if it fails, as far as they are empty.
  local lock="" blocked="" try made=() d
  for try in 1 2 3 4 5; do
    made=()
    d="$folder"
    while [ ! -e "$d" ] && [ ! -L "$d" ] && [ "$d" != "" ]; do made+=("$d"); d="${d%/*}"; done
    mkdir -p -- "$folder" 2>/dev/null || { made=(); continue; }
    { exec {lock}<"$folder"; } 2>/dev/null || { lock=""; made=(); continue; }
    flock "$lock" || true
    [ "/dev/fd/$lock" -ef "$folder" ] && break
    exec {lock}<&-
    lock=""
  done
  if [ -z "$lock" ]; then
    echo "$name: cannot write into the output folder '$folder'" >&2
    return 1
  fi
  unmake() {  # the folders this export made, as far as they are empty
    for d in "${made[@]}"; do steady rmdir -- "$d" || [ ! -e "$d" ] || break; done
  }
  # Checked again now that this export holds its turn: another may have made
  # them meanwhile.
  if not_ours; then
    unmake
    exec {lock}<&-
    return 1
  fi
  [ -w "$folder" ] || blocked="it cannot be written"
  for n in "${outputs[@]}"; do
    f="$folder/$n"
    [ -n "$blocked" ] || [ ! -e "$f" ] || { [ -f "$f" ] && [ -w "$f" ]; } || blocked="'$n' in it is not a file it can replace"
  done
  if [ -z "$blocked" ]; then
    # A parent folder removed meanwhile by another model's pruning is made again.
    # Named before it is made, so that a signal meanwhile leaves nothing.
    staging="$park"
    earlier="$aside"
    local ready=""
    for try in 1 2 3; do
      remove_own "$park" && remove_own "$aside" || break
      ! own_folder "$out" .staging "$host" "$base" || { ready=1; break; }
    done
    if [ -z "$ready" ]; then
      blocked="no staging folder '$park' can be made"
    else
      stat -c %d -- "$park" "$folder" >"$park/.facts" 2>/dev/null
      read_out "$park/.facts"
      [ "${read%$'\n'*}" = "${read#*$'\n'}" ] || blocked="the staging folder '$park' lies on another file system"
    fi
  fi
  if [ -n "$blocked" ]; then
    echo "$name: cannot write into the output folder '$folder': $blocked" >&2
    remove_staging
    unmake
    exec {lock}<&-
    return 1
  fi
  # The files the plug-in reads are copied, never linked: the export must not
  # write through to the output folder. One the export leaves as copied was
  # not written by it.
  local template=() copies=() copied=()
  read -r -a copies <<<"$carried"
  for n in "${copies[@]}"; do
    [ -f "$folder/$n" ] || continue
    if ! cp -- "$folder/$n" "$staging/$n"; then
      echo "$name: cannot copy '$folder/$n' into the staging folder '$staging'" >&2
      remove_staging
      unmake
      exec {lock}<&-
      return 1
    fi
    stat -c '%i %.9Y %s' -- "$staging/$n" >"$staging/.facts"
    read_out "$staging/.facts"
    copied+=("$n|$read")
  done
  local words=() w
  fills=([MODEL]="$model" [TARGET]="$staging/$base.qgd" [FOLDER]="$staging" [TOP]="$top")
  read -r -a template <<<"$command"
  for w in "${template[@]}"; do
    fill "$w"
    words+=("$filled")
  done
  # Standard output (the plug-in's log echo, what the host printed) goes to
  # the host file; standard error holds the host's messages and the errors the
  # plug-in showed, which are also kept there.
  local status=0 said
  "${emulator[@]}" "$program" --plugin "$plugin" --cwd "$staging" --report "$staging/$base.report.txt" \
    "${words[@]}" >"$staging/$base.host.txt" 2>"$staging/.messages" || status=$?
  read_out "$staging/.messages"
  said="$read"
  # Under a file-size limit the host file may take no more: the messages are
  # still printed below, and the script must live to say so.
  if [ -n "$said" ]; then
    trap '' XFSZ
    printf '%s\n' "$said" 2>/dev/null >>"$staging/$base.host.txt" || true
    trap - XFSZ
  fi
  local ended=""
  if [ $status -gt 128 ]; then
    kill -l $status >"$staging/.facts" 2>/dev/null || echo $((status - 128)) >"$staging/.facts"
    read_out "$staging/.facts"
    ended="$host-standin ended by signal SIG$read"
    [ "$read" != XFSZ ] || ended+=" (a file outgrew the file-size limit, ulimit -f)"
    status=1
  elif [ $status -gt 3 ]; then
    ended="$host-standin ended with status $status"
    status=1
  fi
  # The script's own scratch files are not the export's.
  rm -f -- "$staging/.facts" "$staging/.messages"
  # The files the export wrote, in the table's order.
  local written=() c
  local -A keep=()  # the earlier files that stay: those written anew, and those the plug-in reads
  local -A new=()   # the files written anew
  for n in "${copies[@]}"; do keep[$n]=1; done
  for n in "${outputs[@]}"; do
    [ -f "$staging/$n" ] || continue
    for c in "${copied[@]}"; do
      [ "${c%%|*}" = "$n" ] || continue
      stat -c '%i %.9Y %s' -- "$staging/$n" >"$staging/.facts"
      read_out "$staging/.facts"
      rm -f -- "$staging/.facts"
      if [ "$c" = "$n|$read" ]; then continue 2; fi
    done
    written+=("$n")
    keep[$n]=1
    new[$n]=1
  done
  local kept="$folder" done=() stuck=() gone=() held=() saved=""
  local -A is_stuck=()
  if [ $status -eq 0 ]; then
    # The swap: the earlier files it replaces or removes are linked aside
    # first; then the new files are renamed in and the earlier ones the export
    # did not write removed. A step that fails undoes the steps before it.
    swapping=1
    # Another model's export may prune an empty parent meanwhile: made again.
    for try in 1 2 3; do
      ! own_folder "$out" .staging earlier "$host" "$base" || break
    done
    if [ ! -d "$aside" ]; then
      ended="no folder '$aside' can be made for the earlier export's files"
      status=1
    fi
    local linked=()
    for n in "${outputs[@]}"; do
      [ -f "$folder/$n" ] || continue
      [ -z "${keep[$n]:-}" ] || [ -n "${new[$n]:-}" ] || continue
      linked+=("$folder/$n")
    done
    if [ $status -eq 0 ] && [ ${#linked[@]} -ne 0 ] && ! steady ln -f -t "$aside" -- "${linked[@]}"; then
      ended="the earlier export's files could not be linked into '$aside'"
      for f in "${linked[@]}"; do
        [ "$f" -ef "$aside/${f##*/}" ] || { ended="the earlier export's '${f##*/}' could not be linked into '$aside'"; break; }
      done
      status=1
    fi
    for n in "${written[@]}"; do
      [ $status -eq 0 ] || break
      if rename "$staging/$n" "$folder/$n"; then
        done+=("r|$n")
      else
        ended="'$n' could not be renamed into the output folder"
        status=1
      fi
    done
    for n in "${outputs[@]}"; do
      [ $status -eq 0 ] || break
      [ -z "${keep[$n]:-}" ] && [ -f "$folder/$n" ] || continue
      if steady rm -f -- "$folder/$n"; then
        done+=("d|$n")
      else
        ended="the earlier export's '$n' could not be removed from the output folder"
        status=1
      fi
    done
    if [ $status -ne 0 ]; then
      # Undone last first. A new file goes back to the staging folder, its
      # earlier one (if any) back in its place; where the folder does not allow
      # it (an append-only folder, say), the file stays, named below.
      local i
      for ((i = ${#done[@]} - 1; i >= 0; i--)); do
        n="${done[i]#*|}"
        case "${done[i]}" in
          d\|*) steady ln -f -- "$aside/$n" "$folder/$n" || gone+=("$n") ;;
          r\|*)
            steady ln -f -- "$folder/$n" "$staging/$n" || true
            if [ -f "$aside/$n" ]; then
              rename "$aside/$n" "$folder/$n" || stuck+=("$n")
            else
              steady rm -f -- "$folder/$n" || stuck+=("$n")
            fi ;;
        esac
      done
      # An earlier file that could not go back stays linked aside.
      for n in "${stuck[@]}"; do is_stuck[$n]=1; done
      for n in "${stuck[@]}" "${gone[@]}"; do
        [ ! -f "$aside/$n" ] || saved=1
      done
    fi
  fi
  if [ $status -ne 0 ]; then
    # The failed export's files, for the user to read; the earlier failure's
    # make way.
    kept="$staging"
    for try in 1 2 3; do
      ! own_folder "$out" failed "$host" || break
    done
    if is_ours "${failed%/*}" && remove_own "$failed" && rename "$staging" "$failed"; then
      kept="$failed"
      prune "$staging"
    fi
    staging=""
    unmake
  else
    prune "$staging"
    staging=""
    [ ! -d "$failed" ] || prune "$failed"
  fi
  [ -n "$saved" ] || prune "$aside"
  earlier=""
  swapping=""
  exec {lock}<&-
  if [ ${#stuck[@]} -ne 0 ] || [ ${#gone[@]} -ne 0 ]; then
    # Which export each file in the folder is of.
    for n in "${outputs[@]}"; do
      [ -f "$folder/$n" ] && [ -z "${is_stuck[$n]:-}" ] && held+=("$n")
    done
    ended+=", and what was renamed before could not be undone: in '$folder', of this export:"
    [ ${#stuck[@]} -ne 0 ] || ended+=" none"
    for n in "${stuck[@]}"; do ended+=" '$n'"; done
    ended+="; of the earlier one:"
    [ ${#held[@]} -ne 0 ] || ended+=" none"
    for n in "${held[@]}"; do ended+=" '$n'"; done
    [ ${#gone[@]} -eq 0 ] || { ended+="; missing:"; for n in "${gone[@]}"; do ended+=" '$n'"; done; }
    [ -z "$saved" ] || ended+="; the earlier one's replaced files are kept in '$aside'"
  fi
  echo "$name: $model"
  for n in "${written[@]}"; do
    echo "  wrote $kept/$n"
  done
  # The host's messages name the staging folder the export ran in, with
  # either folder separator after it.
  said="${said//"$park/"/"$kept/"}"
  said="${said//"$park\\"/"$kept\\"}"
  local colon=""
  [ -z "$said" ] || colon=":"
  if [ -n "$ended" ]; then
    echo "$name: export of '$model' failed: $ended; its files are in '$kept'" >&2
  elif [ $status -ne 0 ]; then
    echo "$name: export of '$model' failed (status $status); its files are in '$kept'$colon" >&2
  fi
  [ $status -eq 0 ] || [ -z "$said" ] || sed -e "s/^$host-standin: //" -e '1,20!d' -e 's/^/  /' <<<"$said" >&2
  [ -z "$deferred" ] || stopped "$deferred"
  return $status
}

# A trap that runs between a failing test and the '||' after it can make bash
# forget that the test's status is tested, and end the script by 'set -e':
# from here on the script tests every status itself.
set +e
trap remove_staging EXIT
for s in INT TERM HUP; do
  trap "stopped $s" $s
done

status=0
record() {  # record <status>: the highest status counts
  [ "$1" -le "$status" ] || status="$1"
}
if [ ${#models[@]} -eq 0 ]; then
  for host in ${chosen:-${hosts[@]}}; do
    entry_of "$host"
    IFS='|' read -r _ _ _ _ _ _ examples <<<"$entry"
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
