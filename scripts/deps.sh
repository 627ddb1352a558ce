#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# runs apt-get only for packages that are missing, apt-get update only then.
#   bash scripts/deps.sh          # everything the build and the product need
#   bash scripts/deps.sh ci       # that and the third-party hosts the test suite uses
#   bash scripts/deps.sh lmms     # only the third-party VST host used by end-to-end tests
#   bash scripts/deps.sh linuxhosts  # only the Linux hosts and LV2 tools of the linuxhost tests
# Other scripts may source this file and call qv_deps_lmms themselves.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

QV_SUDO=""
if [ "$(id -u)" -ne 0 ]; then QV_SUDO="sudo"; fi

QV_APT_OPTS=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=600)

QV_PKGS_BUILD=(
  cmake g++ make ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev libsndfile1-dev libsox-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libx11-dev libxcb1-dev libxtst-dev lv2-dev fonts-dejavu-core
  man-db unzip
)
QV_PKGS_WINE=(
  wine wine32:i386 fonts-wine fonts-liberation
  xvfb xauth x11-apps imagemagick
  libxrender1:i386 libxcursor1:i386 libxi6:i386 libxrandr2:i386
  libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386
  libpulse0:i386 libasound2-plugins:i386 libgnutls30:i386
  wine64 libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3
  libpulse0 libasound2-plugins libgnutls30
  pulseaudio pulseaudio-utils sox
)

qv_installed() { # pkg or pkg:arch -> 0 if installed (a bare name: for this machine's architecture)
  local arch=${1#*:}
  [ "$arch" = "$1" ] && arch=$(dpkg --print-architecture)
  # A library installed for two architectures answers once for each.
  dpkg-query -W -f='${Status} ${Architecture}\n' "$1" 2>/dev/null |
    grep -Eqx "install ok installed ($arch|all)"
}

qv_missing() { # pkgs... -> prints the missing ones
  local p
  for p in "$@"; do qv_installed "$p" || echo "$p"; done
}

QV_APT_UPDATED=0
qv_apt_update() {
  if [ "$QV_APT_UPDATED" -eq 0 ]; then
    $QV_SUDO apt-get -q -o DPkg::Lock::Timeout=600 update
    QV_APT_UPDATED=1
  fi
}

qv_i386() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $QV_SUDO dpkg --add-architecture i386
    QV_APT_UPDATED=0
    qv_apt_update
  fi
}

qv_apt_install() { # pkgs...: installs whichever are missing
  local missing
  missing=$(qv_missing "$@")
  [ -z "$missing" ] && return 0
  echo "deps: installing:" $missing
  qv_apt_update
  # shellcheck disable=SC2086
  $QV_SUDO apt-get install "${QV_APT_OPTS[@]}" $missing
}

qv_deps_main() {
  qv_i386
  qv_apt_install "${QV_PKGS_BUILD[@]}" "${QV_PKGS_WINE[@]}"
}

# LMMS, a third-party VST 2 host. The amd64 lmms has no VST support: install it
# with its i386 VST server first, then replace it with the i386 lmms.
qv_deps_lmms() {
  qv_i386
  if qv_installed lmms:i386; then return 0; fi
  qv_apt_install lmms lmms-vst-server:i386
  qv_apt_update
  $QV_SUDO apt-get install "${QV_APT_OPTS[@]}" lmms:i386
}

# Linux hosts for the plug-in and its LV2 bundle: lilv's command-line tools, jalv with a
# private JACK server, Ardour 7 (run headless through its Lua interpreter).
QV_PKGS_LINUXHOSTS=(lilv-utils sordi jalv jackd2 ardour)
qv_deps_linuxhosts() {
  qv_apt_install "${QV_PKGS_LINUXHOSTS[@]}"
}

qv_deps_run() {
  # Serialise concurrent runs of this script on one machine.
  exec 9>"${TMPDIR:-/tmp}/vorn-deps.lock"
  flock 9
  case "${1:-all}" in
    all)  qv_deps_main ;;
    lmms) qv_deps_lmms ;;
    linuxhosts) qv_deps_linuxhosts ;;
    ci)   qv_deps_main; qv_deps_lmms; qv_deps_linuxhosts ;;
    *)    echo "usage: deps.sh [all|lmms|linuxhosts|ci]" >&2; return 2 ;;
  esac
  exec 9>&-
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  t0=$SECONDS
  qv_deps_run "$@"
  echo "deps: ok ($((SECONDS - t0)) s)"
fi
