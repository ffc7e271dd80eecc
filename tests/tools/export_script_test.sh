#!/usr/bin/env bash
# tools/export.sh run from another folder: a model named relative to the
# caller's folder is found and exported (through the given build, as it is),
# a model that is not there is refused by name.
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
[ "${1:-}" = "--x32" ] && out_host="$out/x32/ac3d" || out_host="$out/ac3d"

ORVEX_BUILD="$build" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" "sub/my hangar.ac" >"$work/stdout.txt" 2>&1 ||
  fail "export from another folder failed: $(cat "$work/stdout.txt")"
[ -s "$out_host/my hangar.qgd" ] || fail "no '$out_host/my hangar.qgd': $(cat "$work/stdout.txt")"
grep -qF "wrote $out_host/my hangar.qgd" "$work/stdout.txt" || fail "the file written is not named: $(cat "$work/stdout.txt")"

status=0
ORVEX_BUILD="$build" ORVEX_OUT="$out" bash "$src/tools/export.sh" "$@" "sub/none.ac" >"$work/stdout.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing model gave exit status $status"
grep -qF "no model file 'sub/none.ac'" "$work/stdout.txt" || fail "a missing model is not named: $(cat "$work/stdout.txt")"
echo "export script: ok"
