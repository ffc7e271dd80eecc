#!/usr/bin/env bash
# What the deliverables of one build carry:
# - the plug-in folder holds the deliverables and nothing else, and every one of
#   them is there;
# - no deliverable needs zlib from its host process: it is linked in, and none
#   of its names is exported or left for the loader to find;
# - the AC3D plug-in carries no scenery place builder, no map projections and no
#   animation writer (nothing in it calls them).
#   link_test.sh <readelf> <nm> <plug-in folder> <AC3D plug-in> <deliverable files...>
set -uo pipefail
readelf="$1"
nm="$2"
plugins="$3"
ac3d="$4"
shift 4
deliverables=("$@")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -d "$plugins" ] || { echo "FAIL: no plug-in folder $plugins" >&2; exit 1; }
[ "${#deliverables[@]}" -gt 0 ] || { echo "FAIL: no deliverables named" >&2; exit 1; }

declare -A expected=()
for f in "${deliverables[@]}"; do
  [ "$(dirname "$f")" -ef "$plugins" ] || fail "$f is not built into $plugins"
  expected["$(basename "$f")"]=1
done

# Every file of the folder: a deliverable of this build, under a deliverable's
# extension; every deliverable: present.
found=()
while IFS= read -r -d '' f; do
  name="$(basename "$f")"
  case "$name" in
    *.dll | *.dle | *.cdl64 | *.p) found+=("$f") ;;
    *) fail "$name in $plugins is no deliverable" ;;
  esac
  [ -n "${expected[$name]:-}" ] || fail "$name in $plugins is not one of this build's deliverables"
done < <(find "$plugins" -mindepth 1 -maxdepth 1 -print0 | sort -z)
for f in "${deliverables[@]}"; do
  [ -f "$f" ] || fail "missing deliverable $f"
done

zlib_names='^(inflate|deflate|zlibVersion|zError|adler32|crc32|compress|uncompress|gz)'
for f in "${found[@]}"; do
  name="$(basename "$f")"
  dynamic="$("$readelf" -d "$f" 2>&1)" || { fail "$name: readelf -d failed: $dynamic"; continue; }
  grep -q '(NEEDED)' <<<"$dynamic" || fail "$name: readelf -d lists no needed library at all"
  needed_zlib="$(grep '(NEEDED)' <<<"$dynamic" | grep -i 'libz')" && fail "$name needs zlib at run time: $needed_zlib"
  symbols="$("$nm" -D "$f" 2>&1)" || { fail "$name: nm -D failed: $symbols"; continue; }
  zlib_symbols="$(awk '{ print $NF }' <<<"$symbols" | sed 's/@.*//' | grep -E "$zlib_names")" &&
    fail "$name shows zlib's names to the loader: $(tr '\n' ' ' <<<"$zlib_symbols")"
done

# The AC3D plug-in's own symbol table (not only its exports): nothing of the
# scenery place builder, the map projections or the animation writer.
if [ -f "$ac3d" ]; then
  symbols="$("$nm" -C "$ac3d" 2>&1)" || fail "$(basename "$ac3d"): nm failed: $symbols"
  grep -q 'AC3DPluginInit' <<<"$symbols" || fail "$(basename "$ac3d"): nm shows no symbol table"
  for unwanted in 'tmsimulator_place::BuildSceneryPlace' 'tmgeo' 'tmxgl_animation::SaveFiles'; do
    hits="$(grep -E "(^|[^A-Za-z0-9_])$unwanted([^A-Za-z0-9_]|$)" <<<"$symbols")" &&
      fail "$(basename "$ac3d") holds $unwanted: $(head -3 <<<"$hits" | tr '\n' ' ')"
  done
else
  fail "missing AC3D plug-in $ac3d"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "${#found[@]} deliverables: no zlib needed or shown; the AC3D plug-in holds no place builder, projections or animation writer"
