#!/usr/bin/env bash
# Installs what building and testing Velmora Backup needs on Debian 12, when it
# is missing. Uses sudo when not run as root.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlite3-dev libblkid-dev)
# The test command also checks the formatting, renders manual pages, validates
# desktop files, builds the Debian package (dpkg-shlibdeps from dpkg-dev, file
# for CPack) and checks it with lintian, makes the translations template
# (lupdate and its CMake package from Qt's tools), mounts FAT and exFAT images
# as sticks through their FUSE drivers, and ext4 images as disks of their own
# (mkfs.ext4). Fuzzing builds with clang and its libFuzzer runtime; the copy
# benchmark sets rsync beside cp; the window benchmark runs the window under a
# virtual X server (xvfb-run needs xauth) with a session bus of its own. A
# folder on another computer is tested through a real sshd on the loopback.
if [[ "${1:-}" == "--for-tests" ]]; then
  packages+=(clang-format desktop-file-utils appstream man-db shared-mime-info dpkg-dev file
            fusefat exfat-fuse dosfstools exfatprogs e2fsprogs dbus-daemon lintian qt6-tools-dev qt6-l10n-tools
            openssh-client openssh-server)
elif [[ "${1:-}" == "--for-fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
elif [[ "${1:-}" == "--for-bench" ]]; then
  packages+=(rsync xvfb xauth dbus-daemon)
elif [[ "${1:-}" == "--for-package" ]]; then
  packages+=(dpkg-dev file lintian)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
