#!/usr/bin/env bash
# Sourced by the README's commands: installs the Debian packages that are missing
# (as root), or names them and fails when not root.
orvex_packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev zlib1g-dev
                libassimp-dev binutils)
orvex_packages+=(assimp-testmodels)  # public models that the Cinema 4D stand-in's test exports

orvex_install_missing() {
  local missing=() p
  for p in "${orvex_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages (install them as root): ${missing[*]}" >&2
    return 1
  fi
}
