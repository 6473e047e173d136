#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the test suite need,
# skipping what is already there. Runs apt-get through sudo when not root.
# Usage: scripts/install-deps.sh [group...]
#   show     what the show needs to build and run (`make run`)
#   install  with show: what `make install` builds too (capture, the icons)
#   base     everything of the Linux build and its tests
#   windows  the Windows cross build and Wine
#   package  the Debian package, the Windows zip and their checks
#   xorg     Xorg with the dummy video driver, for the full-screen test
# Without a group: base, windows, package and xorg (what `make test` needs).
set -euo pipefail

show_packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libvorbis-dev libkissfft-dev libgtk-3-dev libx11-xcb-dev libxcb-present-dev
)

install_packages=(libpng-dev)

base_packages=(
  "${show_packages[@]}" "${install_packages[@]}" libcairo2-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick ffmpeg gnuplot-nox shellcheck
  clang libclang-rt-14-dev
)

# The Windows build: the i686 mingw-w64 cross compiler (posix threads), Wine
# with its 32-bit half to run the .exe and its tests, and stb_vorbis (the
# Ogg decoder of the Windows audio back end). wine32 needs the i386 archive.
windows_packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine libstb-dev
  libxrandr2:i386 libxrender1:i386 libxi6:i386 libxinerama1:i386
  libxcursor1:i386 libxfixes3:i386 libxcomposite1:i386 libxxf86vm1:i386
  libgl1:i386 libgl1-mesa-dri:i386
)

# The Debian package and the Windows zip: building them (dpkg-dev, zip) and
# checking them (lintian, the desktop entry's and AppStream validators, unzip).
package_packages=(dpkg-dev lintian desktop-file-utils appstream zip unzip)

# A real X server with the dummy video driver (and xrandr): the full-screen
# mode switch is tested on it (Xvfb cannot change modes).
xorg_packages=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(base windows package xorg); fi
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    show) packages+=("${show_packages[@]}") ;;
    install) packages+=("${install_packages[@]}") ;;
    base) packages+=("${base_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    xorg) packages+=("${xorg_packages[@]}") ;;
    *) echo "install-deps: unknown group '$g' (show, install, base, windows, package, xorg)" >&2
       exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (name:arch) needs that architecture
# enabled before the package lists are fetched.
for p in "${missing[@]}"; do
  case "$p" in
    *:*)
      arch=${p##*:}
      if ! { dpkg --print-architecture; dpkg --print-foreign-architectures; } | grep -qx "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch"
      fi ;;
  esac
done
# Another install may hold the lock for a while: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
