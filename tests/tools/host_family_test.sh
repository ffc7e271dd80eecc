#!/usr/bin/env bash
# The stand-in host programs answer alike: --help prints the usage on standard
# output with status 0, an unknown option gives 2, a model that cannot be read
# gives 2 and names the file, a plug-in that cannot be loaded gives 3. An
# export exits 0 only when the plug-in answered success and showed its user no
# error; otherwise 1, with the errors it showed on standard error. File names
# are taken from the folder the program starts in, whatever --cwd says, and
# options may follow the command. A name that holds "ERROR:" or the words of
# a failed status line is no error; a write over the file-size limit fails as
# any write error does; a plug-in that breaks its host's contract gives 1 and
# the violation is named.
#   host_family_test.sh <build folder> [emulator...]
# The plug-ins that break their host's contract come from the environment
# (ORVEX_BREAKING_AC3D_PLUGIN, ORVEX_BREAKING_C4D_PLUGIN); without them those
# cases are left out.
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
# Models whose names (a texture's, an object's) hold "ERROR:".
printf 'AC3Db\nMATERIAL "m" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname "tri"\ntexture "ERROR: wall.png"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n' >"$work/named.ac"
printf 'object ERROR:Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n' >"$work/named.c4dscene"
printf 'o ERROR:tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$work/named.obj"
# Models whose geometry file comes out larger than the file-size limit below
# (random points do not compress), while their logs stay well under it.
limit_blocks=40
big_model() {  # big_model ac|c4dscene|obj
  awk -v kind="$1" 'BEGIN {
    srand(7); n = 3000
    for (i = 0; i < n; ++i) { x[i] = rand(); y[i] = rand(); z[i] = rand() }
    if (kind == "ac") {
      printf "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\n"
      printf "OBJECT world\nkids 1\nOBJECT poly\nname \"big\"\nnumvert %d\n", n
      for (i = 0; i < n; ++i) printf "%f %f %f\n", x[i], y[i], z[i]
      printf "numsurf %d\n", n - 2
      for (i = 0; i < n - 2; ++i) {
        printf "SURF 0x10\nmat 0\nrefs 3\n"
        for (k = 0; k < 3; ++k) printf "%d %f %f\n", i + k, rand(), rand()
      }
      printf "kids 0\n"
    } else if (kind == "c4dscene") {
      printf "object Big 5100\n  points"
      for (i = 0; i < n; ++i) printf " %f,%f,%f", x[i], y[i], z[i]
      printf "\n  polygons"
      for (i = 0; i < n - 2; ++i) printf " %d,%d,%d", i, i + 1, i + 2
      printf "\n"
    } else {
      for (i = 0; i < n; ++i) printf "v %f %f %f\n", x[i], y[i], z[i]
      for (i = 1; i < n - 1; ++i) printf "f %d %d %d\n", i, i + 1, i + 2
    }
  }' >"$work/big.$1"
}
big_model ac
big_model c4dscene
big_model obj
# Targets no export can write, even as root: a folder, and a name under a file.
mkdir "$work/folder.qgd"
printf 'a file\n' >"$work/plain"

# host | its model command for <model> <out> | a model it cannot read | a good model
#   | a good model with "ERROR:" in a name | a model whose geometry file is large
table=(
  "ac3d-standin|export @MODEL@ @OUT@|$work/bad.ac|$work/good.ac|$work/named.ac|$work/big.ac"
  "c4d-standin|save 1002962 @MODEL@ @OUT@|$work/bad.gltf|$work/good.c4dscene|$work/named.c4dscene|$work/big.c4dscene"
  "max-standin|--scene @MODEL@ --file @OUT@|$work/bad.gltf|builtin:box|$work/named.obj|$work/big.obj"
)
file_limit=""  # when set: the file-size limit (ulimit -f) the program runs under
expect() {  # expect <status> <what> <program> <arguments...>: run in $work/start
  local want="$1" what="$2" status=0
  shift 2
  mkdir -p "$work/start"
  (cd "$work/start" && if [ -n "$file_limit" ]; then ulimit -f "$file_limit"; fi && "${emulator[@]}" "$@") \
    >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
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
  IFS='|' read -r name command model good named big <<<"$entry"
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

  # A name that holds "ERROR:" does not make a log line an ERROR line.
  words_of "$command" "$named" "$work/named.qgd"
  expect 0 "$name with \"ERROR:\" in a name" "$program" "${words[@]}"

  # A re-export over the file-size limit fails as any write error does: the
  # earlier file kept byte for byte, no temporary file left, the error shown.
  # The reports go where the limit does not reach.
  rm -rf "$work/limit"
  mkdir "$work/limit"
  words_of "$command" "$big" "$work/limit/big.qgd"
  expect 0 "$name writing a large file" "$program" --report /dev/null "${words[@]}"
  cp "$work/limit/big.qgd" "$work/big.before"
  [ "$(stat -c %s "$work/big.before")" -gt $((limit_blocks * 1024)) ] || fail "$name: the large file is not over the limit"
  file_limit=$limit_blocks
  expect 1 "$name over the file-size limit" "$program" --report /dev/null "${words[@]}"
  file_limit=""
  said "$name over the file-size limit" "File too large"
  cmp -s "$work/big.before" "$work/limit/big.qgd" || fail "$name over the file-size limit did not keep the earlier file"
  left="$(find "$work/limit" -name '.tmsysfile-*')"
  [ -z "$left" ] || fail "$name over the file-size limit left a temporary file: $left"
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
  expect 1 "max-standin breaking a dialog's contract" "$program" --scene builtin:box --file "$work/s.qgd" \
    --dialog 103=click:9999,enter
  said "max-standin breaking a dialog's contract" \
    "max-standin: contract violation: script clicks control 9999 that does not exist"
fi
program="$build/ac3d-standin"
if [ -x "$program" ]; then
  expect 1 "ac3d-standin importing a missing file" "$program" import "$work/none.qgd" --save "$work/none.ac"
  said "ac3d-standin importing a missing file" "error loading file '$work/none.qgd'"
  said "ac3d-standin importing a missing file" "'$work/none.ac' not saved: the import gave no object"
  [ ! -e "$work/none.ac" ] || fail "ac3d-standin saved the scene of a failed import"
  # An import that gave objects but showed an error (the second geometry's
  # patch has no room for a position): the scene is saved as the host holds
  # it, and the error sets the status.
  cat >"$work/damaged.qgd" <<'EOF'
<[file][][]
    <[tmxglscene_impexp][][]
        <[pointer_list_tmxglmaterial_impexp][material_list][]
            <[tmxglmaterial_impexp][element][0]
            >
        >
        <[list_tmxglgeometry_impexp][geometry_list][]
            <[tmxglgeometry_impexp][element][0]
                <[string8][name][whole]>
                <[list_tmxglpatch_impexp][patch_list][]
                    <[tmxglpatch_impexp][element][0]
                        <[uint32][num_vertices][3]>
                        <[uint32][num_faces][1]>
                        <[int32][vertex_format_size][3]>
                        <[array_int32][vertex_attrib_size][3 0 0 0 0 0 0 0 ]>
                        <[array_int32][vertex_attrib_offset][0 -1 -1 -1 -1 -1 -1 -1 ]>
                        <[list_float64][vertex_list][0 0 0 1 0 0 0 1 0 ]>
                        <[list_uint32][index_list][0 1 2 ]>
                    >
                >
            >
            <[tmxglgeometry_impexp][element][1]
                <[string8][name][broken]>
                <[list_tmxglpatch_impexp][patch_list][]
                    <[tmxglpatch_impexp][element][0]
                        <[uint32][num_vertices][3]>
                        <[uint32][num_faces][1]>
                        <[int32][vertex_format_size][2]>
                        <[list_float64][vertex_list][0 0 0 1 0 0 ]>
                        <[list_uint32][index_list][0 1 2 ]>
                    >
                >
            >
        >
    >
>
EOF
  expect 1 "ac3d-standin importing a damaged patch" "$program" import "$work/damaged.qgd" --save "$work/damaged.ac"
  said "ac3d-standin importing a damaged patch" "ac3d-standin: ERROR:  (damaged patch 1 of geometry 'broken')"
  grep -q '^name "whole"$' "$work/damaged.ac" 2>/dev/null || fail "ac3d-standin did not save what the import gave"
  # The status line of a good import names its file: a name that holds the
  # words of a failure, or all of one, makes it no failed line. Only the
  # answer, or the plug-in's whole failure text with the name it was given,
  # tells a failure.
  for odd in "it failed.qgd" "a' failed, b.qgd" "c' failed, see tm_ac3d.log.qgd" \
    "import of 'd.qgd' failed, see tm_ac3d.log.qgd" "ERROR: e.qgd" "Error f.qgd"; do
    expect 0 "ac3d-standin exporting '$odd'" "$program" export "$work/good.ac" "$work/$odd"
    expect 0 "ac3d-standin importing '$odd'" "$program" import "$work/$odd" --save "$work/$odd.ac"
    [ -s "$work/$odd.ac" ] || fail "ac3d-standin did not save the import of '$odd'"
  done
  # The AC3D exporter writes no text twin: one an earlier export left beside
  # the geometry file goes with the new file.
  printf 'an earlier twin\n' >"$work/twin.qgd.txt"
  expect 0 "ac3d-standin exporting beside an earlier twin" "$program" export "$work/good.ac" "$work/twin.qgd"
  [ ! -e "$work/twin.qgd.txt" ] || fail "ac3d-standin left an earlier text twin beside a new geometry file"
  # Failures under such names still fail, with what the plug-in showed.
  mkdir -p "$work/failed again.qgd" "$work/g' failed, h.qgd"
  for folder in "failed again.qgd" "g' failed, h.qgd"; do
    expect 1 "ac3d-standin exporting over a folder '$folder'" "$program" export "$work/good.ac" "$work/$folder"
    said "ac3d-standin exporting over a folder '$folder'" \
      "ac3d-standin: export of '$work/$folder' failed, see tm_ac3d.log"
  done
  cp "$work/damaged.qgd" "$work/i' failed, j.qgd"
  expect 1 "ac3d-standin importing a damaged patch under an odd name" "$program" import "$work/i' failed, j.qgd"
  said "ac3d-standin importing a damaged patch under an odd name" "ac3d-standin: ERROR:  (damaged patch 1 of geometry 'broken')"
  printf 'not a geometry file\n' >"$work/k' failed, see tm_ac3d.log.qgd"
  expect 1 "ac3d-standin importing a file that is no geometry file under an odd name" "$program" import \
    "$work/k' failed, see tm_ac3d.log.qgd"
  said "ac3d-standin importing a file that is no geometry file under an odd name" \
    "ac3d-standin: import of '$work/k' failed, see tm_ac3d.log.qgd' gave no object (failure)"
  if [ -n "${ORVEX_BREAKING_AC3D_PLUGIN:-}" ]; then
    expect 1 "ac3d-standin with a plug-in that breaks its contract" "$program" --plugin "$ORVEX_BREAKING_AC3D_PLUGIN" info
    said "ac3d-standin with a plug-in that breaks its contract" "ac3d-standin: contract violation: list_free: null address"
  fi
fi
program="$build/c4d-standin"
if [ -x "$program" ]; then
  expect 1 "c4d-standin with nothing to export" "$program" save 1002962 "$work/empty.c4dscene" "$work/empty"
  said "c4d-standin with nothing to export" "WARNING:  nothing to export"
  expect 1 "c4d-standin with a refused place" "$program" save 1001957 "$work/good.c4dscene" "$work/place"
  said "c4d-standin with a refused place" "gname, sname, tilename"
  if [ -n "${ORVEX_BREAKING_C4D_PLUGIN:-}" ]; then
    expect 1 "c4d-standin with a plug-in that breaks its contract" "$program" --plugin "$ORVEX_BREAKING_C4D_PLUGIN" start
    said "c4d-standin with a plug-in that breaks its contract" \
      "c4d-standin: contract violation: string_free: a handle the host did not issue"
  fi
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
