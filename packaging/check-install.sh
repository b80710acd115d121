#!/usr/bin/env bash
# Installs a build into temporary DESTDIRs and checks what lands there: the exact file list, the
# desktop entry's Exec line for a prefix on the path and for prefixes that need quoting, the
# validators on the installed files, and that the uninstall leaves no file behind. Skips (77)
# when a validator is missing, and fails instead under TAVLO_REQUIRE_DESKTOP=1.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=${2:?packaging source folder}
cmake=${CMAKE:-cmake}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-install: $tool is not installed (scripts/install-deps.sh installs it)"
    if [ "${TAVLO_REQUIRE_DESKTOP:-0}" = 1 ]; then exit 1; fi
    exit 77
  fi
done

tmp=$(mktemp -d)
# Every install rewrites the build's manifest, which make uninstall reads: a real install's
# manifest is put back afterwards.
manifest=$build/install_manifest.txt
restore() {
  if [ -e "$tmp/manifest.saved" ]; then cp -p "$tmp/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
if [ -e "$manifest" ]; then cp -p "$manifest" "$tmp/manifest.saved"; fi
trap restore EXIT

expected=$(printf '%s\n' bin/tavlo share/applications/tavlo.desktop share/metainfo/app.tavlo.Tavlo.metainfo.xml \
  share/icons/hicolor/scalable/apps/tavlo.svg \
  share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tavlo.png | sort)

failures=0
fail() { echo "FAIL [$prefix]: $*"; failures=$((failures + 1)); }

# check PREFIX EXPECTED-EXEC-LINE
check() {
  prefix=$1
  local exec=$2 root=$tmp/root
  rm -rf "$root"
  if ! DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    fail "cmake --install failed"
    return
  fi
  local top=$root$prefix
  local actual
  actual=$( (cd "$root" && find . -type f -o -type l) | sed "s|^\./||" | sort)
  local wanted
  wanted=$(sed "s|^|${prefix#/}/|" <<<"$expected" | sort)
  if [ "$actual" != "$wanted" ]; then
    fail "installed files differ from the list:"
    diff <(echo "$wanted") <(echo "$actual") || true
  fi
  if [ ! -x "$top/bin/tavlo" ]; then fail "bin/tavlo is not executable"; fi

  local entry=$top/share/applications/tavlo.desktop
  if ! grep -qxF "Exec=$exec" "$entry"; then
    fail "expected the line Exec=$exec, the entry has: $(grep '^Exec=' "$entry" || echo none)"
  fi
  if ! desktop-file-validate "$entry"; then fail "desktop-file-validate"; fi
  if ! appstreamcli validate --no-net "$top/share/metainfo/app.tavlo.Tavlo.metainfo.xml" >"$tmp/appstream.log" 2>&1; then
    cat "$tmp/appstream.log"
    fail "appstreamcli validate"
  fi

  if ! DESTDIR=$root "$cmake" -DMANIFEST="$manifest" -P "$here/Uninstall.cmake" >"$tmp/uninstall.log" 2>&1; then
    cat "$tmp/uninstall.log"
    fail "uninstall failed"
  fi
  local left
  left=$(cd "$root" && find . -type f -o -type l)
  if [ -n "$left" ]; then fail "uninstall left: $left"; fi
}

check /usr 'tavlo %u'
# Off the path: the program's own path, quoted when it holds a reserved character, with $ escaped
# for the Exec key and that backslash once more for the file. (CMake itself can't install to a
# prefix holding a backslash, so that case is left out.)
check '/opt/Tavlo Apps' '"/opt/Tavlo Apps/bin/tavlo" %u'
check "/opt/it's \$5" "\"/opt/it's \\\\\$5/bin/tavlo\" %u"
check /opt/tavlo '/opt/tavlo/bin/tavlo %u'

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures failures"
  exit 1
fi
echo "check-install: passed"
