#!/usr/bin/env bash
# tools/export.sh run from another folder: a model named relative to the
# caller's folder is found and exported into out/<host>/<model>/ (through the
# given build, as it is), whatever its name (but one holding '\' or a control
# character or too long for its report's name, refused, as is an output folder
# holding '\'); an export replaces
# the earlier one only once it succeeded, by renaming its files over them, so
# that a hard-linked backup, a model or a user's file in an output folder and an
# earlier good export survive a failed (past the file-size limit) or killed
# export, whose own files are kept apart or removed; only files an export
# writes are ever deleted; models that would share a folder, a model that is
# not there or cannot be read or lies in the script's own folders, an unknown
# option and an output folder that cannot be written are each refused with one
# clear line and the README's status; so is a link or file at a model's folder
# or where the script keeps its own folders. An export stopped by a signal at
# any moment, one that waited for its turn behind a failing export of its
# model, and a swap failing partway each leave the earlier export whole.
# Through the 64-bit build also a model Assimp reads through the Cinema 4D
# host, and a save whose plug-in kept an error is named as such, not as done.
#   export_script_test.sh <source folder> <build folder> [--x32]
set -euo pipefail
src="$1"
build="$2"
shift 2
work="$(mktemp -d)"
# An append-only file or folder (made so below) could not be removed.
append_only=()
trap '[ ${#append_only[@]} -eq 0 ] || chattr -a "${append_only[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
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
expect_status() {  # expect_status <status> <what> <arguments...>
  local want="$1" what="$2" status=0
  shift 2
  export_script "$@" || status=$?
  [ "$status" -eq "$want" ] || fail "$what: exit status $status, not $want: $(cat "$work/stdout.txt")"
}
# state_of <folder>: every name under it with its kind, size and time, then
# every file's bytes (as a digest): what no other export may change.
state_of() {
  (cd "$1" && find . -mindepth 1 -printf '%P|%y|%s|%T@\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum)
}
# unchanged <what> <folder> <state>: fails naming what changed.
unchanged() {
  local now
  now="$(state_of "$2")"
  [ "$now" = "$3" ] || fail "$1: '$2' changed: $(diff <(printf '%s\n' "$3") <(printf '%s\n' "$now"))"
}
# failed_folder: the folder that the failure line names for the failed
# export's files.
failed_folder() {
  sed -n "s/.* its files are in '\(.*\)'.*/\1/p" "$work/stdout.txt" | head -n 1
}

folder="$out_top/ac3d/my hangar"
export_script "$@" "sub/my hangar.ac" || fail "export from another folder failed: $(cat "$work/stdout.txt")"
[ -s "$folder/my hangar.qgd" ] || fail "no '$folder/my hangar.qgd': $(cat "$work/stdout.txt")"
for f in "my hangar.qgd" tm_ac3d.log "my hangar.report.txt"; do said "wrote $folder/$f"; done

# A hard-linked backup of the folder (as backup tools make) keeps its bytes
# and times through a re-export: no file is written or re-dated in place.
cp -al "$folder" "$work/snap"
snap="$(state_of "$work/snap")"
expect_status 0 "a re-export beside a hard-linked backup" "$@" "sub/my hangar.ac"
unchanged "a re-export beside a hard-linked backup" "$work/snap" "$snap"

# Any file name: model file | its folder under out/<host>/. Files beside the
# models' folders must survive every export.
mkdir -p "$out_top/ac3d/sub" "$out_top/max"
printf 'keep\n' >"$out_top/ac3d/keep.txt"
printf 'keep\n' >"$out_top/ac3d/sub/keep.txt"
printf 'keep\n' >"$out_top/keep.txt"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"sub/tri.obj"
names=(
  "a&b.ac|ac3d/a&b"
  "it's.ac|ac3d/it's"
  "-lead.ac|ac3d/-lead"
  "...ac|ac3d/...ac"
  ".ac|ac3d/.ac"
  "star*[x].ac|ac3d/star*[x]"
  "two.dots.ac|ac3d/two.dots"
  "it's&.obj|max/it's&"
  "@TOP@.ac|ac3d/@TOP@"
  "@TARGET@.ac|ac3d/@TARGET@"
  "@MODEL@@FOLDER@.ac|ac3d/@MODEL@@FOLDER@"
  "@FOLDER@.obj|max/@FOLDER@"
  "p%sq%d.ac|ac3d/p%sq%d"
  "nö €.ac|ac3d/nö €"
)
for entry in "${names[@]}"; do
  IFS='|' read -r name expected <<<"$entry"
  case "$name" in
    *.obj) cp sub/tri.obj "sub/$name" ;;
    *) cp "sub/my hangar.ac" "sub/$name" ;;
  esac
  base="${expected#*/}"
  expect_status 0 "the model '$name'" "$@" "sub/$name"
  [ -s "$out_top/$expected/$base.qgd" ] || fail "'$name': no '$out_top/$expected/$base.qgd': $(cat "$work/stdout.txt")"
  said "wrote $out_top/$expected/$base.qgd"
  said "wrote $out_top/$expected/$base.report.txt"
  # Run again: the folder's own files are replaced, nothing else is touched.
  expect_status 0 "the model '$name' again" "$@" "sub/$name"
done
for f in "$out_top/ac3d/keep.txt" "$out_top/ac3d/sub/keep.txt" "$out_top/keep.txt"; do
  [ -f "$f" ] || fail "an export cleared '$f'"
done
# A '\' in a model's file name, which the plug-ins read as a folder separator,
# is refused with one line before anything is written: a plain 'a\b' and a
# name that climbs out of out/ into an existing folder alike.
# The climb goes as many levels up as the folder out/<host>/ lies below the
# work folder, then as many down, so that the plug-ins would find the folder.
mkdir -p "$work/far/x/y"
climb='..\..\far\x'
[ "${1:-}" != "--x32" ] || climb='..\..\..\far\x\y'
for name in 'a\b.ac' "$climb.ac"; do
  cp "sub/my hangar.ac" "sub/$name"
  expect_status 2 "the model '$name'" "$@" "sub/$name"
  [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "the model '$name': not one line: $(cat "$work/stdout.txt")"
  said "'sub/$name'"
  said "folder separator"
  [ ! -e "$out_top/ac3d/${name%.ac}" ] || fail "the model '$name': its folder was made"
done
[ -z "$(find "$work/far" -type f)" ] || fail "a name with '\\' wrote outside out/: $(find "$work/far" -type f)"
# So is an output folder whose path holds '\', and a model whose name holds a
# control character (a trailing newline would otherwise be lost, exporting the
# model beside it).
mkdir -p "$work/o/ut"
status=0
ORVEX_BUILD="$build" ORVEX_OUT="$work/o\\ut" bash "$src/tools/export.sh" "$@" "sub/my hangar.ac" \
  >"$work/stdout.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an output folder holding '\\': exit status $status, not 2: $(cat "$work/stdout.txt")"
[ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "an output folder holding '\\': not one line: $(cat "$work/stdout.txt")"
said "folder separator"
[ -z "$(find "$work/o" -mindepth 2)" ] && [ ! -e "$work/o\\ut" ] ||
  fail "an output folder holding '\\': something was written: $(find "$work"/o*)"
cp "sub/my hangar.ac" sub/nl.ac
for name in $'nl.ac\n' $'nl\t.ac' $'\e[1mnl.ac'; do
  cp "sub/my hangar.ac" "sub/$name"
  : >"$work/marker"
  expect_status 2 "the model $(printf %q "$name")" "$@" "sub/$name"
  [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "the model $(printf %q "$name"): not one line: $(cat "$work/stdout.txt")"
  said "control character"
  [ -z "$(find "$out" -newer "$work/marker")" ] || fail "the model $(printf %q "$name"): written: $(find "$out" -newer "$work/marker")"
done

# A model inside its own output folder, with a user's file beside it: both
# survive the export and the export again, and the export works.
inside="$out_top/ac3d/inside"
mkdir -p "$inside"
cp "sub/my hangar.ac" "$inside/inside.ac"
printf 'mine\n' >"$inside/notes.txt"
for run in first again; do
  expect_status 0 "a model inside its output folder ($run export)" "$@" "$inside/inside.ac"
  said "wrote $inside/inside.qgd"
  cmp -s "$inside/inside.ac" "sub/my hangar.ac" || fail "the model inside its output folder was changed or deleted"
  [ "$(cat "$inside/notes.txt" 2>/dev/null)" = mine ] || fail "the file beside a model in its output folder was deleted"
done
# A model that its own export would write over is refused before anything
# is written.
mkdir -p "$out_top/ac3d/over"
cp "sub/my hangar.ac" "$out_top/ac3d/over/over.qgd"
expect_status 2 "a model its export would write over" "$@" --host ac3d "$out_top/ac3d/over/over.qgd"
said "$out_top/ac3d/over/over.qgd"
cmp -s "$out_top/ac3d/over/over.qgd" "sub/my hangar.ac" || fail "a model its export would write over was changed"
[ "$(ls "$out_top/ac3d/over")" = over.qgd ] || fail "a refused model: something was written: $(ls "$out_top/ac3d/over")"

# A model anywhere under out/.staging or out/failed (the earlier files kept
# under out/.staging included), whichever model's folder it lies in and however
# it is named, would be removed with them: refused with status 2 before
# anything is written, alone and beside the model that exports into that
# folder, and the model stays as it was.
#   where under out/ the model lies | how it is named | the models exported
ln -sfT "$out_top/.staging" "$work/to-staging"
staged=(
  ".staging/earlier/max/kept/kept.obj|@|@"
  ".staging/earlier/max/kept/other.obj|@|sub/kept.obj @"
  ".staging/earlier/max/kept/other.obj|@|@ sub/kept.obj"
  ".staging/max/gone/deep/x.obj|$work/to-staging/max/gone/deep/x.obj|@"
  "failed/ac3d/gone/x.ac|relative|@"
  "failed/x.ac|$out_top/failed/./../failed/x.ac|@"
)
cp sub/tri.obj sub/kept.obj
for entry in "${staged[@]}"; do
  IFS='|' read -r where named exported <<<"$entry"
  lies="$out_top/$where"
  mkdir -p "${lies%/*}"
  cp sub/tri.obj "$lies"
  [ "$named" != @ ] || named="$lies"
  [ "$named" != relative ] || named="$(realpath --relative-to=. "$lies")"
  arguments=()
  for m in $exported; do
    [ "$m" != @ ] || m="$named"
    arguments+=("$m")
  done
  whole="$(state_of "$out")"
  expect_status 2 "a model in '$where', named '$named', exported as ${arguments[*]}" "$@" "${arguments[@]}"
  [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "a model in '$where': not one line: $(cat "$work/stdout.txt")"
  said "the model '$named' lies where an export writes"
  unchanged "a model in '$where'" "$out" "$whole"
  rm -rf "$out_top/.staging" "$out_top/failed"
done

# A model whose name leaves no room for the names made from it (its report's,
# 11 bytes longer than its name without the extension, the longest) in a file
# name of the output folder's file system is refused with status 2 and one
# line, before anything is written; one that just fits is exported whole.
# Counted in bytes: the names are of two-byte letters.
name_max="$(getconf NAME_MAX "$work")"
for bytes in $((name_max - 11)) $((name_max - 10)) $((name_max - 4)); do
  base=""
  [ $((bytes % 2)) -eq 0 ] || base=x
  for ((i = 0; i < bytes / 2; i++)); do base+="é"; done
  cp sub/tri.obj "sub/$base.obj"
  whole="$(state_of "$out")"
  if [ "$bytes" -le $((name_max - 11)) ]; then
    expect_status 0 "a model whose name has $bytes bytes without its extension" "$@" "sub/$base.obj"
    said "wrote $out_top/max/$base/$base.report.txt"
    said "wrote $out_top/max/$base/$base.host.txt"
    [ -s "$out_top/max/$base/$base.qgd" ] || fail "a model whose name has $bytes bytes: no geometry file"
  else
    expect_status 2 "a model whose name has $bytes bytes without its extension" "$@" "sub/$base.obj"
    [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "a name of $bytes bytes: not one line: $(cat "$work/stdout.txt")"
    said "the model file name 'sub/$base.obj' is too long: '$base.report.txt', made from it, would be $((bytes + 11)) bytes"
    unchanged "a model whose name has $bytes bytes" "$out" "$whole"
  fi
  rm "sub/$base.obj"
done

# An earlier export's file that a new export does not write (the animation of
# a model that has none now) stays while the new export fails and goes, unnamed,
# once it succeeds; a user's file beside it stays.
mkdir -p "$out_top/max/tri"
printf 'earlier\n' >"$out_top/max/tri/tri.tma"
printf 'mine\n' >"$out_top/max/tri/notes.txt"
printf 'not a model\n' >sub/tri.gltf
expect_status 2 "a model the host cannot read, after an earlier export" "$@" sub/tri.gltf
[ "$(cat "$out_top/max/tri/tri.tma" 2>/dev/null)" = earlier ] || fail "a failed export removed an earlier export's file"
expect_status 0 "a model without animation, after an earlier export" "$@" sub/tri.obj
said "wrote $out_top/max/tri/tri.qgd"
[ ! -e "$out_top/max/tri/tri.tma" ] || fail "an earlier export's animation file outlived a good export"
! grep -qF "tri.tma" "$work/stdout.txt" || fail "an earlier export's file named as written: $(cat "$work/stdout.txt")"
[ "$(cat "$out_top/max/tri/notes.txt")" = mine ] || fail "a user's file beside an export was changed"

# A re-export under a file-size limit smaller than the geometry file: the host
# dies or fails writing it, the earlier file stays byte for byte, one line
# names the signal or the write error, status 1, and no temporary file is
# named as written.
noise_model() {  # noise_model <points> <file>: a strip of random triangles, which compresses badly
  awk -v n="$1" 'BEGIN {
    srand(1)
    print "AC3Db"
    print "MATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0"
    print "OBJECT world\nkids 1\nOBJECT poly\nname \"noise\"\nnumvert " n
    for (i = 0; i < n; i++) printf "%.6f %.6f %.6f\n", rand(), rand(), rand()
    print "numsurf " n - 2
    for (i = 0; i < n - 2; i++) printf "SURF 0x10\nmat 0\nrefs 3\n%d 0 0\n%d 1 0\n%d 0 1\n", i, i + 1, i + 2
    print "kids 0"
  }' >"$2"
}
noise_model 1500 sub/noise.ac
expect_status 0 "the noise model" "$@" sub/noise.ac
noise="$out_top/ac3d/noise/noise.qgd"
[ "$(stat -c %s "$noise")" -gt $((32 * 1024)) ] || fail "the noise model's geometry file is too small to pass the limit"
cp "$noise" "$work/noise.qgd"
noise_time="$(stat -c %.9Y "$noise")"
status=0
(ulimit -f 16 && export_script "$@" sub/noise.ac) || status=$?
[ "$status" -eq 1 ] || fail "a re-export past the file-size limit: exit status $status, not 1: $(cat "$work/stdout.txt")"
grep -qE 'SIGXFSZ|File too large' "$work/stdout.txt" || fail "a re-export past the file-size limit: no line names the signal or the write error: $(cat "$work/stdout.txt")"
cmp -s "$noise" "$work/noise.qgd" || fail "a failed re-export changed the earlier geometry file"
[ "$(stat -c %.9Y "$noise")" = "$noise_time" ] || fail "a failed re-export changed the earlier geometry file's time"
! grep -qE "wrote .*(/\.tmsysfile|noise\.qgd$)" "$work/stdout.txt" || fail "a failed re-export named a file it did not write: $(cat "$work/stdout.txt")"

# A re-export that fails after part of its files were written (an animated
# model through 3ds Max, whose animation twin outgrows the limit) leaves the
# earlier export as it was, bytes and times; its own files are kept in the
# folder its failure line names, which the next good export removes.
cp "$src/examples/max/aircraft.gltf" "$src"/examples/max/aircraft_*.png sub/
expect_status 0 "the animated model" "$@" sub/aircraft.gltf
animated="$out_top/max/aircraft"
[ "$(stat -c %s "$animated/aircraft.tma.txt")" -gt $((16 * 1024)) ] || fail "the animation twin is too small to pass the limit"
for f in "$animated"/*; do
  [ "$f" = "$animated/aircraft.tma.txt" ] || [ "$(stat -c %s "$f")" -lt $((16 * 1024)) ] ||
    fail "'$f' is too big to stay within the limit"
done
before="$(state_of "$animated")"
status=0
(ulimit -f 16 && export_script "$@" sub/aircraft.gltf) || status=$?
[ "$status" -eq 1 ] || fail "a re-export failing on its animation twin: exit status $status, not 1: $(cat "$work/stdout.txt")"
unchanged "a re-export failing on its animation twin" "$animated" "$before"
kept="$(failed_folder)"
[ -n "$kept" ] || fail "a failed re-export: no line names where its files are: $(cat "$work/stdout.txt")"
[ -s "$kept/aircraft.qgd" ] && [ -f "$kept/aircraft.host.txt" ] ||
  fail "a failed re-export: its files are not in '$kept': $(ls -A "$kept" 2>&1)"
! grep -qF "wrote $animated/" "$work/stdout.txt" || fail "a failed re-export named a file in the output folder: $(cat "$work/stdout.txt")"
# A model there would go with the failed export's files: refused.
cp sub/aircraft.gltf "$kept/aircraft.gltf"
expect_status 2 "a model among a failed export's files" "$@" "$kept/aircraft.gltf"
said "the model '$kept/aircraft.gltf' lies where an export writes"
rm "$kept/aircraft.gltf"
expect_status 0 "the animated model again" "$@" sub/aircraft.gltf
[ ! -e "$kept" ] || fail "a good export left the failed export's files in '$kept'"

# A geometry file written without its text twin (the option turned off in
# the 3ds Max options file, kept in the model's folder) leaves no earlier
# twin describing another file.
cp sub/tri.obj sub/twin.obj
expect_status 0 "a model for the text twin" "$@" sub/twin.obj
options="$out_top/max/twin/orvex_qgd_export.cfg"
for twin in true false; do
  sed -i "s/\[write_text_format_qgd\]\[[a-z]*\]/[write_text_format_qgd][$twin]/" "$options"
  grep -qF "[write_text_format_qgd][$twin]" "$options" || fail "the options file holds no text twin switch: $(cat "$options")"
  expect_status 0 "the text twin $twin" "$@" sub/twin.obj
  if [ $twin = true ]; then
    said "wrote $out_top/max/twin/twin.qgd.txt"
  else
    [ ! -e "$out_top/max/twin/twin.qgd.txt" ] || fail "an export without the text twin left the earlier twin"
    ! grep -qF "twin.qgd.txt" "$work/stdout.txt" || fail "an export without the text twin named one: $(cat "$work/stdout.txt")"
  fi
done

# An export killed midway (its whole process group: by SIGKILL, which no
# script can answer, or SIGTERM, which it answers by removing its own files)
# leaves the earlier export as it was; the next export of that model leaves
# exactly the files it names, with no temporary file anywhere under out/.
noise_model 5000 sub/slow.ac  # one whose export takes a while
killed="$out_top/ac3d/killed"
for signal in KILL TERM; do
  cp "sub/my hangar.ac" sub/killed.ac
  expect_status 0 "the model to be killed" "$@" sub/killed.ac
  before="$(state_of "$killed")"
  cp sub/slow.ac sub/killed.ac
  : >"$work/marker"
  ORVEX_BUILD="$build" ORVEX_OUT="$out" setsid bash "$src/tools/export.sh" "$@" sub/killed.ac >"$work/stdout.txt" 2>&1 &
  group=$!
  # Killed once the host runs: the script has made the host's output file.
  for ((i = 0; i < 3000; i++)); do
    [ -z "$(find "$out" -name killed.host.txt -newer "$work/marker" -print -quit)" ] || break
    sleep 0.01
  done
  kill -s "$signal" -- "-$group"
  status=0
  wait "$group" 2>/dev/null || status=$?
  [ "$status" -gt 128 ] || fail "SIG$signal: the export ended (status $status) before it was killed: $(cat "$work/stdout.txt")"
  unchanged "an export killed by SIG$signal" "$killed" "$before"
  ! grep -qF "wrote" "$work/stdout.txt" || fail "SIG$signal: a killed export named files: $(cat "$work/stdout.txt")"
  if [ $signal = TERM ]; then
    stray="$(find "$out" -type f -newer "$work/marker")"
    [ -z "$stray" ] || fail "an export stopped by SIGTERM left its files: $stray"
  fi
  cp "sub/my hangar.ac" sub/killed.ac
  expect_status 0 "the model after a killed export" "$@" sub/killed.ac
  while IFS= read -r -d '' f; do
    said "wrote $f"
  done < <(find "$out" -type f -newer "$work/marker" -print0)
  [ -z "$(find "$out" -name '.tmsysfile-*')" ] || fail "a temporary file outlived a killed export: $(find "$out" -name '.tmsysfile-*')"
  [ ! -e "$out_top/.staging" ] || fail "a staging folder outlived a killed export: $(find "$out_top/.staging")"
done

# A leading '-' after "--", from the model's own folder.
(cd sub && ORVEX_BUILD="$build" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" -- -lead.ac) >"$work/stdout.txt" 2>&1 ||
  fail "'-- -lead.ac': $(cat "$work/stdout.txt")"

# Two models with one base name are refused before anything is written.
mkdir -p A B
cp "sub/my hangar.ac" A/box.ac
cp "sub/my hangar.ac" B/box.ac
expect_status 2 "two models with one base name" "$@" A/box.ac B/box.ac
said "'A/box.ac' and 'B/box.ac' would both be exported into '$out_top/ac3d/box'"
[ ! -e "$out_top/ac3d/box" ] || fail "two models with one base name: something was written"

expect_status 2 "a missing model" "$@" "sub/none.ac"
said "no model file 'sub/none.ac'"
printf 'not a model\n' >sub/bad.gltf
expect_status 2 "a model the host cannot read" "$@" sub/bad.gltf
said "cannot read model file '$work/models/sub/bad.gltf'"
expect_status 2 "an unknown option" "$@" --bogus "sub/my hangar.ac"
said "unknown option '--bogus'"

# A folder where the geometry file goes: the export's files could not take
# its place, so the export is refused before it runs, with status 1.
mkdir -p "$out_top/ac3d/blocked/blocked.qgd"
cp "sub/my hangar.ac" sub/blocked.ac
expect_status 1 "a target that cannot be written" "$@" sub/blocked.ac
[ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "a target that cannot be written: not one line: $(cat "$work/stdout.txt")"
said "AC3D: cannot write into the output folder '$out_top/ac3d/blocked': 'blocked.qgd' in it is not a file"
[ "$(ls -A "$out_top/ac3d/blocked")" = blocked.qgd ] || fail "a target that cannot be written: $(ls -A "$out_top/ac3d/blocked")"

# An output folder that cannot be written: one line, no tool's error.
printf 'a file\n' >"$work/not-a-folder"
status=0
ORVEX_BUILD="$build" ORVEX_OUT="$work/not-a-folder" bash "$src/tools/export.sh" "$@" "sub/my hangar.ac" \
  >"$work/stdout.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "an output folder that cannot be written gave exit status $status"
[ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "an output folder that cannot be written: $(cat "$work/stdout.txt")"
said "AC3D: cannot write into the output folder '$work/not-a-folder"

# A 3ds Max exporter library that is there but cannot be loaded is a plug-in
# that cannot be loaded, as for the other hosts: status 3. (A build folder of
# links to this build's programs and stub, beside a library that is no library.)
stub=orvex-3dsmax-2017-to-qgd-x64
[ "${1:-}" != "--x32" ] || stub=orvex-3dsmax-2013-to-qgd-x32
if [ -f "$build/plugins/$stub.dle" ]; then
  broken="$work/broken-build"
  mkdir -p "$broken/plugins"
  for f in "$build"/*-standin; do ln -s "$f" "$broken/"; done
  ln -s "$build/plugins/$stub.dle" "$broken/plugins/"
  printf 'not a library\n' >"$broken/plugins/$stub.dll"
  status=0
  ORVEX_BUILD="$broken" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" sub/tri.obj >"$work/stdout.txt" 2>&1 ||
    status=$?
  [ "$status" -eq 3 ] || fail "a 3ds Max library that cannot be loaded gave exit status $status: $(cat "$work/stdout.txt")"
  said "Unable to load ORVEX Exporter DLL '$broken/plugins/$stub.dll'"
fi


# Links where the script keeps its own folders, leading to a folder outside
# out/ that holds a user's file where the export of that model would work, and
# a file where one of those folders goes: the export is refused with status 1
# naming it, before anything is written; the linked folder, the earlier export
# and the file are unchanged.
#   where under out/ | the user's folder under the linked one | link or file
own_folders=(
  ".staging|ac3d/lnk|link"
  ".staging/ac3d|lnk|link"
  ".staging/earlier|ac3d/lnk|link"
  "failed|ac3d/lnk|link"
  "failed/ac3d|lnk|link"
  "failed/ac3d|lnk|file"
)
cp "sub/my hangar.ac" sub/lnk.ac
expect_status 0 "the model beside links" "$@" sub/lnk.ac
rm -rf "$out_top/failed"
earlier="$(state_of "$out_top/ac3d/lnk")"
for entry in "${own_folders[@]}"; do
  IFS='|' read -r where mine kind <<<"$entry"
  rm -rf "$work/victim"
  mkdir -p "$work/victim/$mine" "$(dirname "$out_top/$where")"
  printf 'mine\n' >"$work/victim/$mine/mine.txt"
  if [ "$kind" = link ]; then ln -sT "$work/victim" "$out_top/$where"; else printf 'mine\n' >"$out_top/$where"; fi
  victim="$(state_of "$work/victim")"
  whole="$(state_of "$out")"
  expect_status 1 "a $kind at '$where'" "$@" sub/lnk.ac
  said "'$out_top/$where' is a link or not a folder"
  [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "a $kind at '$where': not one line: $(cat "$work/stdout.txt")"
  unchanged "a $kind at '$where'" "$work/victim" "$victim"
  unchanged "a $kind at '$where'" "$out" "$whole"
  rm "$out_top/$where"
  rmdir -p "$(dirname "$out_top/$where")" 2>/dev/null || true
done
expect_status 0 "the model once the links are gone" "$@" sub/lnk.ac
# So is a link at the model's own folder, to a folder of the user's that holds
# files with the export's names (which an export removes as an earlier
# export's), and a file there: nothing is written or removed through it.
mkdir -p "$work/users"
for f in tied.tma tied.tma.txt tied.report.txt; do printf 'mine\n' >"$work/users/$f"; done
touch -d '2001-02-03 04:05:06' "$work/users"/*
cp sub/tri.obj sub/tied.obj
for kind in link file; do
  if [ $kind = link ]; then ln -sT "$work/users" "$out_top/max/tied"; else printf 'mine\n' >"$out_top/max/tied"; fi
  users="$(state_of "$work/users")"
  whole="$(state_of "$out")"
  expect_status 1 "a $kind at the model's folder" "$@" sub/tied.obj
  said "'$out_top/max/tied' is a link or not a folder"
  [ "$(wc -l <"$work/stdout.txt")" -eq 1 ] || fail "a $kind at the model's folder: not one line: $(cat "$work/stdout.txt")"
  unchanged "a $kind at the model's folder" "$work/users" "$users"
  unchanged "a $kind at the model's folder" "$out" "$whole"
  rm "$out_top/max/tied"
done
# out/<host>/ may be a link, but not one into the script's own folders, which
# the export would then write into and remove from.
inward="$work/inward"
[ "${1:-}" != "--x32" ] || inward="$inward/x32"
mkdir -p "$inward/.staging"
ln -s .staging "$inward/max"
whole="$(state_of "$work/inward")"
status=0
ORVEX_BUILD="$build" ORVEX_OUT="$work/inward" bash "$src/tools/export.sh" "$@" sub/tied.obj >"$work/stdout.txt" 2>&1 ||
  status=$?
[ "$status" -eq 1 ] || fail "out/max/ a link into out/.staging: exit status $status, not 1: $(cat "$work/stdout.txt")"
[ "$(cat "$work/stdout.txt")" = "3ds Max: cannot export '$work/models/sub/tied.obj': its output folder '$inward/max/tied' lies in the script's own folders in '$inward': remove the link that leads there" ] ||
  fail "out/max/ a link into out/.staging: $(cat "$work/stdout.txt")"
unchanged "out/max/ a link into out/.staging" "$work/inward" "$whole"

# Stopped by SIGINT, SIGTERM or SIGHUP to its process group at moments spread
# from 5 ms after its start to the end of an export: the script ends by that
# signal (or had ended, status 0), prints no message of bash's own, leaves no
# staging folder, and the earlier export is whole: unchanged, or (a signal
# during the swap waits for it) all replaced.
# launch <arguments...>: starts the script in a process group of its own, as
# a shell starts a command (a background job of this script would ignore
# SIGINT); its id in $launched.
launch() {
  set -m
  ORVEX_BUILD="$build" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" >"$work/stdout.txt" 2>&1 &
  launched=$!
  set +m
}
cp "sub/my hangar.ac" sub/stop.ac
stop="$out_top/ac3d/stop"
expect_status 0 "the model to be stopped" "$@" sub/stop.ac
started=$EPOCHREALTIME
expect_status 0 "the model to be stopped again" "$@" sub/stop.ac
took=$(( (${EPOCHREALTIME/./} - ${started/./}) / 1000 ))
for signal in INT TERM HUP; do
  for ((k = 0; k < 12; k++)); do
    ms=$((5 + k * k * took / 121))
    before="$(state_of "$stop")"
    : >"$work/marker"
    launch "$@" sub/stop.ac
    sleep "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
    kill -s "$signal" -- "-$launched" 2>/dev/null || true
    status=0
    { wait "$launched"; } 2>/dev/null || status=$?
    what="SIG$signal after $ms ms"
    [ "$status" -eq 0 ] || [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
      fail "$what: exit status $status: $(cat "$work/stdout.txt")"
    ! grep -qF "export.sh: " "$work/stdout.txt" || fail "$what: a message of bash's: $(cat "$work/stdout.txt")"
    [ ! -e "$out_top/.staging" ] || fail "$what: a staging folder is left: $(find "$out_top/.staging")"
    renewed="$(find "$stop" -mindepth 1 -newer "$work/marker" | wc -l)"
    [ "$renewed" -eq 0 ] || [ "$renewed" -eq "$(find "$stop" -mindepth 1 | wc -l)" ] ||
      fail "$what: the earlier export is not whole: $(ls -l --full-time "$stop")"
    [ "$renewed" -ne 0 ] || unchanged "$what" "$stop" "$before"
  done
done

# Two exports of one model take turns. Each asks for its turn through a
# 'flock' that logs asking for it and getting it; the first, once it has its
# turn, waits for a gate that opens once the second has asked for its own and
# waited half a second for it (or got it: an export that did not wait), and
# logs going on. The second must get its turn only after that.
#   take_turns <first model> <second model> <first's ulimit -f> <between> <arguments...>:
#   the first's output in first.txt, its status in $first_status; the
#   second's in stdout.txt, its status in $second_status; <between> runs while
#   the second waits.
mkdir -p "$work/turns"
printf '#!/bin/sh
echo "$ORVEX_TEST_TURN asks" >>"%s"
%s "$@"
s=$?
echo "$ORVEX_TEST_TURN holds" >>"%s"
' \
  "$work/turns.log" "$(command -v flock)" "$work/turns.log" >"$work/turns/flock"
printf '[ "$ORVEX_TEST_TURN" != first ] || { until [ -e "%s" ]; do sleep 0.01; done; echo "first goes on" >>"%s"; }
exit $s
' \
  "$work/turns.gate" "$work/turns.log" >>"$work/turns/flock"
chmod +x "$work/turns/flock"
take_turns() {
  local i first second
  rm -f "$work/turns.log" "$work/turns.gate"
  (ulimit -f "$3" && PATH="$work/turns:$PATH" ORVEX_TEST_TURN=first ORVEX_BUILD="$build" ORVEX_OUT="$out" \
    exec bash "$src/tools/export.sh" "${@:5}" "$1") >"$work/first.txt" 2>&1 &
  first=$!
  for ((i = 0; i < 3000; i++)); do
    ! grep -qx "first holds" "$work/turns.log" 2>/dev/null || break
    sleep 0.01
  done
  PATH="$work/turns:$PATH" ORVEX_TEST_TURN=second ORVEX_BUILD="$build" ORVEX_OUT="$out" \
    bash "$src/tools/export.sh" "${@:5}" "$2" >"$work/stdout.txt" 2>&1 &
  second=$!
  for ((i = 0; i < 3000; i++)); do
    ! grep -qx "second asks" "$work/turns.log" 2>/dev/null || break
    sleep 0.01
  done
  eval "$4"
  for ((i = 0; i < 50; i++)); do
    ! grep -qx "second holds" "$work/turns.log" || break
    sleep 0.01
  done
  : >"$work/turns.gate"
  first_status=0
  wait "$first" || first_status=$?
  second_status=0
  wait "$second" || second_status=$?
  # One that finds the folder it waited for removed asks again.
  [ "$(head -n 5 "$work/turns.log")" = $'first asks\nfirst holds\nsecond asks\nfirst goes on\nsecond holds' ] &&
    [ "$(grep -c first "$work/turns.log")" -eq 3 ] ||
    fail "two exports of '$1' did not take turns: $(cat "$work/turns.log")"
}
# An export waiting for another of the same model, which made the output
# folder and removes it when it fails (past the file-size limit), makes the
# folder again and succeeds. It ran once the first had ended: it removed the
# failed export's files that the first left.
mkdir -p first second
cp sub/slow.ac first/waited.ac
cp "sub/my hangar.ac" second/waited.ac
take_turns first/waited.ac second/waited.ac 16 : "$@"
[ "$first_status" -eq 1 ] || fail "the failing export waited for: exit status $first_status, not 1: $(cat "$work/first.txt")"
grep -qF "its files are in '$out_top/failed/ac3d/waited'" "$work/first.txt" ||
  fail "the failing export waited for: its files are not named: $(cat "$work/first.txt")"
[ "$second_status" -eq 0 ] || fail "an export waiting for a failing one: exit status $second_status: $(cat "$work/stdout.txt")"
said "wrote $out_top/ac3d/waited/waited.qgd"
[ ! -e "$out_top/failed/ac3d/waited" ] || fail "the waiting export ran before the failing one ended: its files are left"
# A file put where the script keeps its own folders while two exports hold
# and wait for their turns refuses each once it has its turn, with status 1,
# naming the model exactly (a name holding '%').
cp "sub/my hangar.ac" 'sub/w%sq%d.ac'
take_turns 'sub/w%sq%d.ac' 'sub/w%sq%d.ac' unlimited 'mkdir -p "$out_top/failed/ac3d" && : >"$out_top/failed/ac3d/w%sq%d"' "$@"
refusal="AC3D: cannot export '$work/models/sub/w%sq%d.ac': '$out_top/failed/ac3d/w%sq%d' is a link or not a folder, where the script keeps its own folders: remove it"
[ "$first_status" -eq 1 ] && [ "$(cat "$work/first.txt")" = "$refusal" ] ||
  fail "a file put in the way of an export holding its turn: exit status $first_status: $(cat "$work/first.txt")"
[ "$second_status" -eq 1 ] && [ "$(cat "$work/stdout.txt")" = "$refusal" ] ||
  fail "a file put in the way of a waiting export: exit status $second_status: $(cat "$work/stdout.txt")"
rm -r "$out_top/failed"

# A swap that fails partway leaves the earlier export as it was: an earlier
# file that cannot be kept aside as a hard link (made append-only) stops it
# before any rename; a rename that fails (through an 'mv' that fails on the
# report) has the renames before it undone; where the folder does not allow
# the undo (an append-only folder, into which the geometry file, new there,
# went), the failure line names which files in the folder are of which export.
# Status 1 each time.
cp "sub/my hangar.ac" sub/swap.ac
swap="$out_top/ac3d/swap"
append_only=("$swap" "$swap/swap.report.txt")
mkdir -p "$work/failing"
real_mv="$(command -v mv)"
printf '#!/bin/sh\nfor a; do :; done\ncase "$a" in */ac3d/swap/swap.report.txt) exit 1 ;; esac\nexec %s "$@"\n' "$real_mv" \
  >"$work/failing/mv"
chmod +x "$work/failing/mv"
expect_status 0 "the model whose swap fails" "$@" sub/swap.ac
before="$(state_of "$swap")"
PATH="$work/failing:$PATH" expect_status 1 "a failing rename" "$@" sub/swap.ac
said "'swap.report.txt' could not be renamed into the output folder; its files are in '$out_top/failed/ac3d/swap'"
unchanged "a failing rename" "$swap" "$before"
[ -s "$out_top/failed/ac3d/swap/swap.qgd" ] && [ -s "$out_top/failed/ac3d/swap/tm_ac3d.log" ] ||
  fail "a failing rename: the failed export's files are not kept: $(ls -A "$out_top/failed/ac3d/swap")"
if chattr +a "$swap/swap.report.txt" 2>/dev/null; then
  expect_status 1 "an earlier file that cannot be linked" "$@" sub/swap.ac
  chattr -a "$swap/swap.report.txt"
  said "the earlier export's 'swap.report.txt' could not be linked into '$out_top/.staging/earlier/ac3d/swap'"
  unchanged "an earlier file that cannot be linked" "$swap" "$before"
  rm "$swap/swap.qgd"
  cp "$swap/tm_ac3d.log" "$work/earlier.log"
  chattr +a "$swap"
  expect_status 1 "a swap failing in an append-only folder" "$@" sub/swap.ac
  chattr -a "$swap"
  said "'tm_ac3d.log' could not be renamed into the output folder, and what was renamed before could not be undone: in '$swap', of this export: 'swap.qgd'; of the earlier one: 'tm_ac3d.log' 'tm.log' 'swap.report.txt' 'swap.host.txt'"
  cmp -s "$swap/tm_ac3d.log" "$work/earlier.log" || fail "a swap failing in an append-only folder changed an earlier file"
else
  echo "no append-only file or folder here (chattr): those failing swaps are not tested"
fi
expect_status 0 "the model whose swap failed" "$@" sub/swap.ac

# The plug-in's messages name the failed export's folder, not the staging
# folder, whichever separator follows it (a damaged 3ds Max options file).
cp sub/tri.obj sub/opts.obj
expect_status 0 "the model with options" "$@" sub/opts.obj
printf 'damaged\n' >"$out_top/max/opts/orvex_qgd_export.cfg"
expect_status 1 "a damaged options file" "$@" sub/opts.obj
said "'$out_top/failed/max/opts\\orvex_qgd_export.cfg' is damaged"
! grep -qF ".staging" "$work/stdout.txt" || fail "a failed export names its staging folder: $(cat "$work/stdout.txt")"

# A failed first export into an output folder of its own leaves no empty
# folder it made, only its failed folder.
status=0
ORVEX_BUILD="$build" ORVEX_OUT="$work/fresh" bash "$src/tools/export.sh" "$@" sub/bad.gltf >"$work/stdout.txt" 2>&1 ||
  status=$?
[ "$status" -eq 2 ] || fail "a failed first export: exit status $status, not 2: $(cat "$work/stdout.txt")"
fresh="$work/fresh"
[ "${1:-}" != "--x32" ] || fresh="$fresh/x32"
[ "$(ls -A "$fresh")" = failed ] || fail "a failed first export left a folder it made: $(find "$work/fresh")"

if [ "${1:-}" != "--x32" ]; then
  # Any model Assimp reads, through the Cinema 4D host by the switch.
  cp "$src/examples/max/aircraft.gltf" "$src"/examples/max/aircraft_*.png sub/
  export_script --host c4d sub/aircraft.gltf || fail "the glTF model through the Cinema 4D host: $(cat "$work/stdout.txt")"
  said "wrote $out/c4d/aircraft/aircraft.qgd"
  said "wrote $out/c4d/aircraft/tm-c4d.log"
  # An object without points is a kept error: a failed export, whose files are
  # named where they are kept, and so are the errors, with status 1.
  printf 'object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\nobject E 5100\n' >sub/holey.c4dscene
  expect_status 1 "a save with a kept error" sub/holey.c4dscene
  said "wrote $out/failed/c4d/holey/holey.qgd"
  said "Cinema 4D: export of '$work/models/sub/holey.c4dscene' failed (status 1); its files are in '$out/failed/c4d/holey':"
  said "  ERROR:  'E' has no points (0) or polygons (0)"
  [ ! -e "$out/c4d/holey" ] || fail "a failed first export left an output folder: $(ls -A "$out/c4d/holey")"
fi
echo "export script: ok"
