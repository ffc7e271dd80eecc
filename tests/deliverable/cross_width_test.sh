#!/usr/bin/env bash
# The 32-bit deliverables write the same bytes as the 64-bit ones, and each
# width reads what the other wrote. The same models (the shipped examples, the
# host tests' models and a few generated here) are exported through the 32-bit
# stand-in hosts (run by the emulator) and the 64-bit ones, with the 3ds Max
# stubs and libraries of every year both widths have and with the AC3D plug-in;
# every file an export writes must be byte-identical in both widths except the
# logs and the hosts' own journals and reports (they hold timings and paths).
# Then qgd-dump of each width turns the other width's geometry files into the
# same text as its own.
#   cross_width_test.sh <32-bit build> <64-bit build> <source folder> [emulator words...]
set -euo pipefail
b32="$1"
b64="$2"
src="$3"
shift 3
emulator=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }
run() {  # run <width> <program> <arguments...>
  local width="$1"; shift
  if [ "$width" = 32 ]; then "${emulator[@]}" "$@"; else "$@"; fi
}
build_of() { if [ "$1" = 32 ]; then echo "$b32"; else echo "$b64"; fi; }
max_host_of() {
  local b; b="$(build_of "$1")"
  [ -x "$b/max-standin" ] || fail "no 3ds Max stand-in host in $b"
  echo "$b/max-standin"
}
for b in "$b32" "$b64"; do
  for f in ac3d-standin qgd-dump plugins/orvex_ac3d_to_qgd.p; do
    [ -f "$b/$f" ] || fail "missing $b/$f: build both widths first (bash tools/build.sh)"
  done
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Generated models: a grid whose coordinates use every digit the text form
# prints, as an OBJ for the 3ds Max host (with its normals: normals Assimp
# makes itself are computed in float by the i386 Assimp on the x87 unit) and as
# an .ac file for AC3D.
awk 'BEGIN {
  n = 40
  for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i)
    printf "v %.7f %.7f %.7f\n", i / 7.0, sin(i * 0.37) * cos(j * 0.23) / 3.0, j / 9.0
  for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i) printf "vt %.7f %.7f\n", i / n, j / (n + 0.5)
  for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i) {
    x = -cos(i * 0.37) * cos(j * 0.23) * 0.37 * 7 / 3.0; z = sin(i * 0.37) * sin(j * 0.23) * 0.23 * 9 / 3.0
    l = sqrt(x * x + 1 + z * z)
    printf "vn %.7f %.7f %.7f\n", x / l, 1 / l, z / l
  }
  for (j = 0; j < n; ++j) for (i = 0; i < n; ++i) {
    a = j * (n + 1) + i + 1; b = a + 1; c = a + n + 2; d = a + n + 1
    printf "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c
    printf "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d
  }
}' >"$work/grid.obj"
awk 'BEGIN {
  print "AC3Db"
  print "MATERIAL \"grey\" rgb 0.6 0.6 0.6  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0"
  print "OBJECT world"
  print "kids 3"
  for (o = 0; o < 3; ++o) {
    n = 12 + o * 5
    print "OBJECT poly"
    printf "name \"part%d\"\n", o
    printf "loc %.6f 0.125 %.6f\n", o * 1.3333333, -o / 3.0
    printf "numvert %d\n", (n + 1) * (n + 1)
    for (j = 0; j <= n; ++j) for (i = 0; i <= n; ++i)
      printf "%.6f %.6f %.6f\n", i / 11.0, sin(i * 0.5 + o) * cos(j * 0.3) / 7.0, j / 13.0
    printf "numsurf %d\n", n * n
    for (j = 0; j < n; ++j) for (i = 0; i < n; ++i) {
      a = j * (n + 1) + i; b = a + 1; c = a + n + 2; d = a + n + 1
      print "SURF 0x10"; print "mat 0"; print "refs 4"
      printf "%d %.6f %.6f\n%d %.6f %.6f\n%d %.6f %.6f\n%d %.6f %.6f\n", a, i / n, j / n, b, (i + 1) / n, j / n, c, (i + 1) / n, (j + 1) / n, d, i / n, (j + 1) / n
    }
    print "kids 0"
  }
}' >"$work/grid.ac"

# Concave polygons, which the host cuts into the triangles that cover them: an
# L from its first corner and from its notch, and a U.
cat >"$work/polygons.obj" <<'OBJ'
o L
v 0 0 0
v 2 0 0
v 2 1 0
v 1 1 0
v 1 2 0
v 0 2 0
f 1 2 3 4 5 6
o Notch_first
v 1 1 1
v 1 2 1
v 0 2 1
v 0 0 1
v 2 0 1
v 2 1 1
f 7 8 9 10 11 12
o U
v 3 0 2
v 3 1.875 2
v 2 1.875 2
v 2 1.25 2
v 1 1.25 2
v 1 1.875 2
v 0 1.875 2
v 0 0 2
f 13 14 15 16 17 18 19 20
OBJ

# Not hierarchy.gltf: Assimp itself turns its node's rotation into a float matrix,
# and Debian's i386 Assimp computes that on the x87 unit, so the 32-bit host
# hands the plug-in a scene that differs in the last bits of one matrix.
max_models=("$src/examples/max/aircraft.gltf" "$src"/tests/data/max_host/{animated,multi_material,skinned,two_uv_sets}.gltf
            "$src/tests/data/max_host/two_parts.obj" "$src/tests/data/max_host/l_shape.fbx" "$work/grid.obj"
            "$work/polygons.obj" builtin:box)
ac_models=("$src"/examples/ac3d/*.ac "$work/grid.ac")

# Compares two export folders: the same file names, the same bytes, leaving out
# the logs and the hosts' own files.
compare() {
  local a="$1" b="$2" what="$3" list_a list_b
  list_a="$(cd "$a" && find . -type f ! -name '*.log' ! -name 'host.*' | sort)"
  list_b="$(cd "$b" && find . -type f ! -name '*.log' ! -name 'host.*' | sort)"
  [ "$list_a" = "$list_b" ] || fail "$what: the widths wrote different files: [$list_a] [$list_b]"
  grep -q '\.qgd$' <<<"$list_a" || fail "$what: no geometry file written"
  while read -r f; do
    cmp -s "$a/$f" "$b/$f" || fail "$what: $f differs between 32 and 64 bits"
  done <<<"$list_a"
  compared=$((compared + $(wc -l <<<"$list_a")))
}

# Each width's qgd-dump reads the other width's geometry file into the text
# its own file gives.
cross_read() {
  local d32="$1" d64="$2" what="$3" f own other
  while read -r f; do
    own="$(run 64 "$b64/qgd-dump" "$d64/$f")" || fail "$what: 64-bit qgd-dump refuses its own $f"
    other="$(run 64 "$b64/qgd-dump" "$d32/$f")" || fail "$what: 64-bit qgd-dump refuses the 32-bit $f"
    [ "$own" = "$other" ] || fail "$what: 64-bit qgd-dump reads the 32-bit $f differently"
    other="$(run 32 "$b32/qgd-dump" "$d64/$f")" || fail "$what: 32-bit qgd-dump refuses the 64-bit $f"
    [ "$own" = "$other" ] || fail "$what: 32-bit qgd-dump reads the 64-bit $f differently"
  done < <(cd "$d32" && find . -type f \( -name '*.qgd' -o -name '*tma' \) | sort)
}

compared=0
for model in "${max_models[@]}"; do
  name="$(basename "${model#builtin:}")"
  name="${name%.*}"
  for year in 2010 2012 2013; do
    for width in 32 64; do
      dir="$work/max/$name-$year-$width"
      mkdir -p "$dir/config"
      # The options file asks for the text twin, so printed coordinates are compared too.
      printf '<[file][][]\n<[orvexexp][][]\n<[bool][write_text_format_qgd][true]>\n>\n>\n' \
        >"$dir/config/orvex_qgd_export.cfg"
      stub="$(build_of $width)/plugins/orvex-3dsmax-$year-to-qgd-x$width.dle"
      run $width "$(max_host_of $width)" --plugin "$stub" --scene "$model" --file "$dir/$name.qgd" \
        --plugcfg "$dir/config" --cwd "$dir" >"$dir/host.out.txt" 2>&1 ||
        fail "3ds Max $year, $width bits: export of $model failed: $(cat "$dir/host.out.txt")"
      rm -f "$dir/config/orvex_qgd_export.cfg"
    done
    compare "$work/max/$name-$year-32" "$work/max/$name-$year-64" "3ds Max $year, $name"
    cross_read "$work/max/$name-$year-32" "$work/max/$name-$year-64" "3ds Max $year, $name"
  done
done

for model in "${ac_models[@]}"; do
  name="$(basename "$model")"
  name="${name%.*}"
  for width in 32 64; do
    dir="$work/ac3d/$name-$width"
    mkdir -p "$dir"
    b="$(build_of $width)"
    run $width "$b/ac3d-standin" --plugin "$b/plugins/orvex_ac3d_to_qgd.p" --cwd "$dir" \
      --report "$dir/host.report.txt" export "$model" "$dir/$name.qgd" >"$dir/host.out.txt" 2>&1 ||
      fail "AC3D, $width bits: export of $model failed: $(cat "$dir/host.out.txt")"
  done
  compare "$work/ac3d/$name-32" "$work/ac3d/$name-64" "AC3D, $name"
  cross_read "$work/ac3d/$name-32" "$work/ac3d/$name-64" "AC3D, $name"
done

echo "same bytes in 32 and 64 bits: $compared files"
