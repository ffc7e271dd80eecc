#!/usr/bin/env bash
# The stand-in host programs answer alike: --help prints the usage on standard
# output with status 0, an unknown option gives 2, a model that cannot be read
# gives 2 and names the file, a plug-in that cannot be loaded gives 3.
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

# host | its model command for <model> <out> | a model it cannot read
table=(
  "ac3d-standin|export @MODEL@ @OUT@|$work/bad.ac"
  "c4d-standin|save 1002962 @MODEL@ @OUT@|$work/bad.gltf"
  "max-standin|--scene @MODEL@ --file @OUT@|$work/bad.gltf"
)
expect() {  # expect <status> <what> <program> <arguments...>
  local want="$1" what="$2" status=0
  shift 2
  (cd "$work" && "${emulator[@]}" "$@") >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
  [ "$status" -eq "$want" ] || fail "$what: status $status, not $want: $(cat "$work/stderr.txt")"
}
tested=0
for entry in "${table[@]}"; do
  IFS='|' read -r name command model <<<"$entry"
  program="$build/$name"
  [ -x "$program" ] || continue
  tested=$((tested + 1))
  expect 0 "$name --help" "$program" --help
  grep -q "^usage: $name " "$work/stdout.txt" || fail "$name --help prints no usage: $(cat "$work/stdout.txt")"
  expect 2 "$name --bogus" "$program" --bogus
  read -r -a words <<<"${command//@MODEL@/$model}"
  words=("${words[@]//@OUT@/$work/out.qgd}")
  expect 2 "$name with an unreadable model" "$program" "${words[@]}"
  grep -qF "$(basename "$model")" "$work/stderr.txt" || fail "$name does not name the model: $(cat "$work/stderr.txt")"
  # A good model, so that only the plug-in is wrong.
  printf 'AC3Db\nOBJECT world\nkids 0\n' >"$work/good.ac"
  printf 'object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n' >"$work/good.c4dscene"
  case "$name" in
    ac3d-standin) good="$work/good.ac" ;;
    c4d-standin) good="$work/good.c4dscene" ;;
    *) good="builtin:box" ;;
  esac
  read -r -a words <<<"${command//@MODEL@/$good}"
  words=("${words[@]//@OUT@/$work/out.qgd}")
  expect 3 "$name with no plug-in" "$program" --plugin "$work/none.so" "${words[@]}"
done
[ "$tested" -gt 0 ] || fail "no stand-in host program in $build"
echo "host family: ok"
