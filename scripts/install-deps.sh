#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the test suite need,
# skipping what is already there. Runs apt-get through sudo when not root.
# Usage: scripts/install-deps.sh [--list] [group...]   (--list: print them, install nothing)
#   show     what the show needs to build and run (`make run`; on Wayland
#            the window's decorations come from libdecor's plugin), and what
#            configuring the tree needs: libpng for capture, and librsvg's
#            rsvg-convert for the icons, which `make install` builds too
#   base     everything of the Linux build and its tests (weston and its
#            development files too: the Wayland tests run a headless weston
#            with a small module of ours that gives its seat a keyboard, and
#            with XWayland beside it)
#   windows  the Windows cross build and Wine
#   package  the Debian package, the Windows zip and installer, and their
#            checks
#   xorg     Xorg with the dummy video driver, for the full-screen test
#   web      the web page's build (emscripten) and its browser tests
#            (Chromium, Firefox ESR and WebKitGTK's WebDriver, a PulseAudio
#            null sink for their sound, and puppeteer-core from npm into
#            web/node_modules)
# Without a group: base, windows, package, xorg and web (what `make test` needs).
set -euo pipefail

show_packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libvorbis-dev libkissfft-dev libgtk-3-dev libx11-dev libx11-xcb-dev libxcb1-dev
  libxcb-present-dev libxrandr-dev libxrender-dev libxext-dev libpng-dev librsvg2-bin
  libwayland-dev libdecor-0-plugin-1-cairo
)

base_packages=(
  "${show_packages[@]}" libcairo2-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool libxtst-dev libxdamage-dev x11-apps x11-utils imagemagick ffmpeg gnuplot-nox shellcheck
  clang libclang-rt-14-dev
  weston libweston-10-dev xwayland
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

# The source tarball, the Debian packages, the Windows zip and installer:
# building them (git and xz for the tarball, dpkg-dev and debhelper for the
# Debian packages, zip, NSIS's makensis, icoutils' icotool for the
# installer's .ico) and checking them (lintian, the desktop entry's and
# AppStream validators, unzip, mandoc's lint, devscripts' hardening-check,
# piuparts with debootstrap for installing and upgrading in a clean system,
# faketime for building again at another time).
package_packages=(git xz-utils dpkg-dev debhelper lintian desktop-file-utils appstream zip unzip nsis
                  icoutils mandoc devscripts piuparts debootstrap faketime)

# A real X server with the dummy video driver (and xrandr): the full-screen
# mode switch is tested on it (Xvfb cannot change modes).
xorg_packages=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

# The web build: Debian's emscripten (with its clang, binaryen and Node.js
# modules), stb_vorbis for the track's decoder, and the three browser engines
# for the tests: Chromium and Firefox ESR, driven with puppeteer-core from
# web/package-lock.json (npm ci), and WebKitGTK through its WebKitWebDriver
# (on Xvfb and xauth, from base). Their sound goes to a PulseAudio daemon of
# the test's own with a null sink (pulseaudio; pulseaudio-utils' pactl and
# parec read it back for the lag benchmark); WebKit plays through
# GStreamer's pulsesink. The page's icons are rendered by rsvg-convert and
# icotool. npm comes with the machine's Node.js where that ships one; else
# Debian's.
web_packages=(emscripten libstb-dev libkissfft-dev chromium fonts-dejavu-core librsvg2-bin icoutils
              firefox-esr webkit2gtk-driver xvfb xauth pulseaudio pulseaudio-utils
              gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio)
if ! command -v npm >/dev/null 2>&1; then web_packages+=(npm); fi

list_only=0
if [ "${1-}" = --list ]; then list_only=1; shift; fi
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(base windows package xorg web); fi
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    show) packages+=("${show_packages[@]}") ;;
    base) packages+=("${base_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    xorg) packages+=("${xorg_packages[@]}") ;;
    web) packages+=("${web_packages[@]}") ;;
    *) echo "install-deps: unknown group '$g' (show, base, windows, package, xorg, web)" >&2
       exit 2 ;;
  esac
done

# The web tests' npm packages, exactly as web/package-lock.json pins them,
# into web/node_modules (again only when the lock file changed).
install_npm_packages() {
  local web
  web="$(cd "$(dirname "$0")/.." && pwd)/web"
  if cmp -s "$web/package-lock.json" "$web/node_modules/.installed-package-lock.json" 2>/dev/null; then
    return 0
  fi
  echo "Installing the web tests' npm packages (npm ci)" >&2
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$web/node_modules/.installed-package-lock.json"
}

# --list: the groups' packages, one a line, nothing installed (debian/control's
# Build-Depends are checked against them).
if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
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
fi

for g in "${groups[@]}"; do
  if [ "$g" = web ]; then install_npm_packages; fi
done
