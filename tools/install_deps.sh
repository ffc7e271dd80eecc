#!/usr/bin/env bash
# Sourced by the README's commands: installs the Debian packages that are missing
# (as root), or names them and fails when not root. The 32-bit build needs the
# i386 architecture (its libraries come through Debian's multiarch), the
# multilib compilers and qemu-user, which runs its programs.
orvex_packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev zlib1g-dev
                libassimp-dev libminizip-dev binutils)
orvex_packages+=(assimp-testmodels)  # public models that the Cinema 4D stand-in's test exports
orvex_packages_x32=(g++-multilib lib32stdc++-12-dev libc6-dev-i386 qemu-user
                    zlib1g-dev:i386 libgtest-dev:i386 libassimp-dev:i386 libminizip-dev:i386)

# True when the package is installed. A name without architecture means the
# machine's own: with the i386 copy beside it, dpkg finds the bare name ambiguous.
orvex_installed() {
  local p="$1"
  case "$p" in
    *:*) ;;
    *) p="$p:$(dpkg --print-architecture)" ;;
  esac
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] ||
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

orvex_install_missing() {
  local missing=() p add_i386=0
  dpkg --print-foreign-architectures | grep -qx i386 || add_i386=1
  for p in "${orvex_packages[@]}" "${orvex_packages_x32[@]}"; do
    orvex_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && [ $add_i386 -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    [ $add_i386 -eq 0 ] || dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    [ $add_i386 -eq 0 ] || echo "the i386 architecture is missing (as root: dpkg --add-architecture i386)" >&2
    echo "missing packages (install them as root): ${missing[*]}" >&2
    return 1
  fi
}
