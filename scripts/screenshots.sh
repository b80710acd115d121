#!/usr/bin/env bash
# Pictures of every page, onboarding step and indicator state, in the light and the dark
# appearance, staged by the preview launch arguments of `tavlo` on a private X desktop of its own
# (Xvfb without TCP, openbox, picom for the translucent notch) in a temporary home that counts as
# onboarded. The pointer stays parked in the screen's bottom-right corner, where no window is, so
# nothing shows a hover it didn't stage.
#
#   scripts/screenshots.sh [--check] [--only NAME,NAME...] [--out DIR] [--list]
#
# Writes DIR/<name>.png and DIR/<name>-dark.png (default build/shots; the pictures are never
# committed). --check asserts only that every staging mapped a window and that no picture is a
# single colour. --only picks stagings by name, a "-dark" name its dark picture alone (--list
# prints them). TAVLO_PROGRAM names the program (default: the first build of build/release,
# build/rel and build/debug that has one), SHOTS_WINDOW_TIMEOUT the seconds to wait for a window
# (90). A missing program or tool skips with exit code 77, unless TAVLO_REQUIRE_DESKTOP=1, where a
# skip is a failure. Everything started here is stopped by its pid.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${TAVLO_PROGRAM:-}"
if [[ -z "$program" ]]; then
  for build in release rel debug; do
    if [[ -x "$root/build/$build/Tavlo/main/tavlo" ]]; then program="$root/build/$build/Tavlo/main/tavlo"; break; fi
  done
fi
out="$root/build/shots"
check=0
only=""
list=0

while [[ $# -gt 0 ]]; do
  case "$1" in
    --check) check=1 ;;
    --only) only="${2:?--only needs names}"; shift ;;
    --out) out="${2:?--out needs a folder}"; shift ;;
    --list) list=1 ;;
    *) echo "screenshots: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

# name | desktop | settle seconds | launch arguments
stagings=(
  "home|sim|2|-section home"
  "dictionary|sim|2|-section dictionary"
  "style|sim|2|-section style"
  "transforms|sim|2|-section transforms"
  "settings|sim|2|-section settings"
  "transforms-edit-polish|sim|2|-section transforms -edit polish"
  "style-hover-excited|sim|2|-section style -previewHover excited"
  "welcome-welcome|sim|2|-previewWelcome welcome"
  "welcome-account|sim|2|-previewWelcome account"
  "welcome-permissions|sim|2|-previewWelcome permissions"
  "welcome-tryIt|sim|2|-previewWelcome tryIt"
  "words|sim|2|-previewWords 1"
  "changes|sim|2|-previewChanges 1"
  "pill-listening|x11|2|-previewPill listening"
  "pill-writing|x11|2|-previewPill writing"
  "pill-transforming|x11|2|-previewPill transforming"
  "pill-translit|x11|2|-previewPill translit"
  "pill-translate|x11|2|-previewPill translate"
  "pill-done|x11|2|-previewPill done"
  "pill-ending|x11|1.5|-previewPill ending"
  "pill-nothing|x11|1|-previewPill nothing"
  "pill-transform|x11|3.5|-previewPill transform"
  "pill-changes|x11|5|-previewPill changes"
  "pill-peek|x11|2|-previewPill peek"
  "pill-quick|x11|5|-previewPill quick"
)

# Each staging again in dark: the same arguments with the appearance named.
light=("${stagings[@]}")
stagings=()
for s in "${light[@]}"; do
  IFS='|' read -r name desktop settle arguments <<<"$s"
  stagings+=("$s" "$name-dark|$desktop|$settle|$arguments -appearance dark")
done

if [[ $list -eq 1 ]]; then
  for s in "${stagings[@]}"; do echo "${s%%|*}"; done
  exit 0
fi

selected=()
for s in "${stagings[@]}"; do
  name="${s%%|*}"
  if [[ -z "$only" || ",$only," == *",$name,"* ]]; then selected+=("$s"); fi
done
if [[ -n "$only" ]]; then
  IFS=',' read -ra wanted <<<"$only"
  for w in "${wanted[@]}"; do
    found=0
    for s in "${selected[@]}"; do [[ "${s%%|*}" == "$w" ]] && found=1; done
    [[ $found -eq 1 ]] || { echo "screenshots: no staging named $w (see --list)" >&2; exit 2; }
  done
fi

skip() {
  if [[ "${TAVLO_REQUIRE_DESKTOP:-0}" == 1 ]]; then
    echo "screenshots: FAILED: $1 (TAVLO_REQUIRE_DESKTOP=1)" >&2
    exit 1
  fi
  echo "screenshots: SKIPPED: $1" >&2
  exit 77
}

[[ -n "$program" ]] ||
  skip "no tavlo in build/release, build/rel or build/debug (make run builds build/release; or set TAVLO_PROGRAM)"
[[ -x "$program" ]] || skip "no program at $program (TAVLO_PROGRAM names no executable)"
for tool in Xvfb openbox picom xdotool xprop xwininfo import identify dbus-run-session python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/tavlo-shots.XXXXXX")"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit="$1"; shift
  local tries=$(( ${limit%.*} * 10 ))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [[ $tries -gt 0 ]] || return 1
    sleep 0.1
  done
}

# A private home: nothing of the user's settings is read or written.
mkdir -p "$tmp/home" "$tmp/config/Tavlo" "$tmp/data" "$tmp/state" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
printf '[General]\nonboarded=true\n' >"$tmp/config/Tavlo/Tavlo.conf"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_STATE_HOME="$tmp/state"
export XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE
export QT_QPA_PLATFORM=xcb

# The display server reports the display it chose once it accepts connections.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$tmp/display" || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

openbox --sm-disable --config-file "$root/Testing/helpers/openbox-rc.xml" >"$tmp/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  { echo "screenshots: openbox did not start" >&2; exit 1; }

: >"$tmp/picom.conf"
picom --config "$tmp/picom.conf" --backend xrender >"$tmp/picom.log" 2>&1 &
pids+=($!)
compositing() {
  python3 - <<'EOF'
import ctypes, os, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(os.environ["DISPLAY"].encode())
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)) else 1)
EOF
}
wait_for 20 compositing || { echo "screenshots: picom did not start" >&2; exit 1; }

mkdir -p "$out"
failures=0

# The box around every window the process has mapped, as "width height x y" on the screen (the
# window manager's frames are not part of it): a page with the changes panel over it shows both.
windows_box() {
  local id info w h x y left="" top="" right=0 bottom=0
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    w="$(sed -n 's/^ *Width: //p' <<<"$info")"; h="$(sed -n 's/^ *Height: //p' <<<"$info")"
    x="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
    [[ $w -gt 1 && $h -gt 1 ]] || continue
    [[ -z "$left" || $x -lt $left ]] && left=$x
    [[ -z "$top" || $y -lt $top ]] && top=$y
    [[ $((x + w)) -gt $right ]] && right=$((x + w))
    [[ $((y + h)) -gt $bottom ]] && bottom=$((y + h))
  done
  [[ -n "$left" ]] || return 1
  # kept on the screen
  [[ $left -lt 0 ]] && left=0
  [[ $top -lt 0 ]] && top=0
  echo "$((right - left)) $((bottom - top)) $left $top"
}

# Where no window comes: a centred window would otherwise show the hover of whatever sits under
# the screen's centre.
park_pointer() { xdotool mousemove --sync "$((screen_width - 1))" "$((screen_height - 1))"; }
screen_width=1920
screen_height=1080

for s in "${selected[@]}"; do
  IFS='|' read -r name desktop settle arguments <<<"$s"
  read -ra args <<<"$arguments"
  park_pointer
  rm -f "$tmp/pid"
  if [[ "$desktop" == x11 ]]; then
    # the real desktop with a notch-sized housing, on a session bus of its own
    dbus-run-session -- sh -c 'echo $$ >"$0"; exec env TAVLO_NOTCH=185x32 "$@"' "$tmp/pid" \
      "$program" --desktop=x11 "${args[@]}" >"$tmp/$name.log" 2>&1 &
  else
    sh -c 'echo $$ >"$0"; exec "$@"' "$tmp/pid" "$program" --desktop=sim "${args[@]}" >"$tmp/$name.log" 2>&1 &
  fi
  runner=$!
  pids+=("$runner")
  wait_for 10 test -s "$tmp/pid" || true
  pid="$(cat "$tmp/pid" 2>/dev/null || echo "$runner")"

  # a sanitizer build on a loaded machine takes a while to come up on the X11 desktop
  if ! timeout "${SHOTS_WINDOW_TIMEOUT:-90}" xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1; then
    echo "screenshots: $name: no window mapped" >&2
    sed 's/^/  /' "$tmp/$name.log" >&2 || true
    failures=$((failures + 1))
  else
    sleep "$settle"
    if window="$(windows_box "$pid")"; then
      read -r w h x y <<<"$window"
      # the screen as composited, cut to the window: translucent indicators show what a user sees
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
      colours="$(identify -format '%k' "$out/$name.png")"
      if [[ "$colours" -le 1 ]]; then
        echo "screenshots: $name: the picture is a single colour" >&2
        failures=$((failures + 1))
      else
        echo "screenshots: $name: $out/$name.png (${w}x${h}, $colours colours)"
      fi
    else
      echo "screenshots: $name: its window went away" >&2
      failures=$((failures + 1))
    fi
  fi

  kill "$pid" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  unset 'pids[${#pids[@]}-1]'
done

if [[ $failures -gt 0 ]]; then
  echo "screenshots: $failures of ${#selected[@]} stagings failed" >&2
  exit 1
fi
[[ $check -eq 1 ]] && echo "screenshots: all ${#selected[@]} stagings mapped a window with a picture of more than one colour"
exit 0
