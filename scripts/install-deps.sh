#!/usr/bin/env bash
# Installs the Debian packages Tavlo needs to build, test and run. Idempotent:
# only what is missing is installed, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz build (make fuzz): clang with libFuzzer
  clang libclang-rt-14-dev
  # the format check of make test (its output differs between versions, so the one version)
  clang-format-14
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev qt6-httpserver-dev qt6-svg-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # text, audio, desktop
  libicu-dev libsoxr-dev libxi-dev libxtst-dev libx11-dev libgl-dev
  # headless desktop, keyring and sound server for the tests
  xvfb xauth xdotool gnome-keyring libsecret-tools dbus dbus-x11
  pulseaudio pulseaudio-utils
  # the X11 backend (xcb and its extensions, xkbcommon for keysym names and the layout's characters)
  libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-shape0-dev
  libxcb-ewmh-dev libxcb-icccm4-dev libxcb-res0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev
  # the private test desktop: window manager, compositor, accessibility bus and real clients
  at-spi2-core openbox picom xterm stterm xfce4-terminal python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0 x11-xkb-utils x11-utils xclip
  # the settings backend the accessibility bus launcher keeps its switch in (its tests start it
  # without a settings service, where that backend cannot keep a value)
  dconf-gsettings-backend
  # the real applications of the acceptance suite (Acceptance/tests/RealApplicationTests.cpp): a
  # browser, KDE's and GTK 3's editors, and the office suite on its GTK 3 plugin (the one that puts
  # its documents on the accessibility bus); its terminal, xfce4-terminal, is in the list above
  firefox-esr kwrite mousepad libreoffice-writer libreoffice-gtk3
  # a system tray for the tray icon's tests
  trayer
  # the install check: validators of the desktop entry and the AppStream metainfo; make deb's
  # dpkg-shlibdeps
  desktop-file-utils appstream dpkg-dev
  # window captures of scripts/screenshots.sh
  imagemagick
  # fonts for offscreen rendering; emoji in colour and Kannada (among other scripts) for the
  # pages that show them
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-core
  # the icon font the indicators draw their symbols from
  fonts-material-design-icons-iconfont
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
