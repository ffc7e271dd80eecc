#!/usr/bin/env bash
# The stand-in host programs answer alike: --help prints the usage on standard
# output with status 0, an unknown option gives 2, a model that cannot be read
# gives 2 and names the file, a plug-in that cannot be loaded gives 3. An
# export exits 0 only when the plug-in answered success and showed its user no
# error; otherwise 1, with the errors it showed on standard error. File names
# are taken from the folder the program starts in, whatever --cwd says, and
# options may follow the command.
#   host_family_test.sh <build folder> [emulator...]
set -euo pipefail
build="$1"
shift
emulator=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'not a model\n' >"$work/bad.gltf"
printf 'AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nnumvert 2\n0 0 0\n' >"$work/bad.ac"
# Good models, so that only the plug-in or the target is wrong.
printf 'AC3Db\nMATERIAL "m" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname "tri"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n' >"$work/good.ac"
printf 'object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n' >"$work/good.c4dscene"
printf 'object Empty 5140\n' >"$work/empty.c4dscene"
# Targets no export can write, even as root: a folder, and a name under a file.
mkdir "$work/folder.qgd"
printf 'a file\n' >"$work/plain"

# host | its model command for <model> <out> | a model it cannot read | a good model
table=(
  "ac3d-standin|export @MODEL@ @OUT@|$work/bad.ac|$work/good.ac"
  "c4d-standin|save 1002962 @MODEL@ @OUT@|$work/bad.gltf|$work/good.c4dscene"
  "max-standin|--scene @MODEL@ --file @OUT@|$work/bad.gltf|builtin:box"
)
expect() {  # expect <status> <what> <program> <arguments...>: run in $work/start
  local want="$1" what="$2" status=0
  shift 2
  mkdir -p "$work/start"
  (cd "$work/start" && "${emulator[@]}" "$@") >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
  [ "$status" -eq "$want" ] || fail "$what: status $status, not $want: $(cat "$work/stderr.txt")"
}
said() {  # said <what> <text>: standard error holds the text
  grep -qF -- "$2" "$work/stderr.txt" || fail "$1: '$2' not on standard error: $(cat "$work/stderr.txt")"
}
words_of() {  # words_of <command> <model> <out>: into the array `words`
  read -r -a words <<<"${1//@MODEL@/$2}"
  words=("${words[@]//@OUT@/$3}")
}
tested=0
for entry in "${table[@]}"; do
  IFS='|' read -r name command model good <<<"$entry"
  program="$build/$name"
  [ -x "$program" ] || continue
  tested=$((tested + 1))
  expect 0 "$name --help" "$program" --help
  grep -q "^usage: $name " "$work/stdout.txt" || fail "$name --help prints no usage: $(cat "$work/stdout.txt")"
  expect 2 "$name --bogus" "$program" --bogus
  words_of "$command" "$model" "$work/out.qgd"
  expect 2 "$name with an unreadable model" "$program" "${words[@]}"
  grep -qF "$(basename "$model")" "$work/stderr.txt" || fail "$name does not name the model: $(cat "$work/stderr.txt")"
  words_of "$command" "$good" "$work/out.qgd"
  expect 3 "$name with no plug-in" "$program" --plugin "$work/none.so" "${words[@]}"

  # Names from the starting folder, the plug-in's log in --cwd, options after
  # the command; a clean export exits 0.
  rm -rf "$work/start" "$work/elsewhere"
  words_of "$command" "$good" "rel.qgd"
  expect 0 "$name with --cwd elsewhere" "$program" "${words[@]}" --cwd ../elsewhere --report report.txt
  [ -s "$work/start/rel.qgd" ] || fail "$name: a relative output name is not taken from the starting folder"
  [ -s "$work/start/report.txt" ] || fail "$name: --report after the command is not taken"
  ls "$work/elsewhere"/tm*.log >/dev/null 2>&1 || fail "$name: no log in the --cwd folder"
  expect 0 "$name exporting again" "$program" "${words[@]}" --cwd ../elsewhere

  # Targets that cannot be written: the plug-in shows the error, the host exits 1.
  for target in "$work/folder.qgd" "$work/plain/x.qgd"; do
    words_of "$command" "$good" "$target"
    expect 1 "$name writing '$target'" "$program" "${words[@]}"
    # (The AC3D plug-in's log may have nowhere to go then: its status line is the error.)
    said "$name writing '$target'" "$target'"
  done
done
[ "$tested" -gt 0 ] || fail "no stand-in host program in $build"

# Each host's own failures that showed an error (or answered failure) and
# still exited 0 before.
program="$build/max-standin"
if [ -x "$program" ]; then
  # The 32-bit host finds its own width's stub without --plugin.
  expect 0 "max-standin without --plugin" "$program" --scene builtin:box --file "$work/default.qgd"
  expect 1 "max-standin --suppress" "$program" --scene builtin:box --file "$work/s.qgd" --suppress
  said "max-standin --suppress" "the export answered 0 (failure)"
  expect 1 "max-standin cancelled" "$program" --scene builtin:box --file "$work/s.qgd" --dialog 103=escape
  expect 1 "max-standin with a refused place" "$program" --scene builtin:box --file "$work/p.qsd"
  said "max-standin with a refused place" "max-standin: Error writing Scenery QSD"
  said "max-standin with a refused place" "max-standin: gname, sname, tilename"
  expect 2 "max-standin with a bad dialog script" "$program" --scene builtin:box --file "$work/s.qgd" \
    --dialog 103=bogus
fi
program="$build/ac3d-standin"
if [ -x "$program" ]; then
  expect 1 "ac3d-standin importing a missing file" "$program" import "$work/none.qgd" --save "$work/none.ac"
  said "ac3d-standin importing a missing file" "error loading file '$work/none.qgd'"
  [ ! -e "$work/none.ac" ] || fail "ac3d-standin saved the scene of a failed import"
fi
program="$build/c4d-standin"
if [ -x "$program" ]; then
  expect 1 "c4d-standin with nothing to export" "$program" save 1002962 "$work/empty.c4dscene" "$work/empty"
  said "c4d-standin with nothing to export" "WARNING:  nothing to export"
  expect 1 "c4d-standin with a refused place" "$program" save 1001957 "$work/good.c4dscene" "$work/place"
  said "c4d-standin with a refused place" "gname, sname, tilename"
  # Every option of the usage line is explained.
  expect 0 "c4d-standin --help" "$program" --help
  for option in $(sed -n '1,/^  --/p' "$work/stdout.txt" | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "^  $option " "$work/stdout.txt" || fail "c4d-standin --help does not explain $option"
  done
fi
program="$build/qgd-dump"
if [ -x "$program" ]; then
  expect 2 "qgd-dump --bogus" "$program" --bogus
fi
echo "host family: ok"
