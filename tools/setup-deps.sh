#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine. Safe to run again:
# when every package is there it only checks and returns.
set -euo pipefail

packages=(cmake ninja-build g++ python3 libssl-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev openssl)

# One query for the whole list: a query per package costs seconds on a busy machine.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
            awk '$1 == "ii" { print $2 }' || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
