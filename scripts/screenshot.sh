#!/usr/bin/env bash
# Refreshes docs/main-window.png: the real program under Xvfb with a small window manager, after loading the
# project's sample photo and transforming it for one phone. Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/main-window.png}")
photo=$PWD/tests/data/seeding_5312x2988.jpg
model="Sony Ericsson P800"

./scripts/setup.sh
# The window manager only draws the title bar for the picture; nothing else needs it.
if ! command -v openbox >/dev/null; then
  apt-get install -y -q --no-install-recommends openbox >/dev/null
fi
./scripts/build.sh build-app -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF >/dev/null

display=""
for n in $(seq 90 130); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    display=":$n"
    break
  fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$display
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
XDG_RUNTIME_DIR=$(mktemp -d) build-app/ui/fenmora 2>/dev/null &
pids+=($!)

window=$(xdotool search --sync --onlyvisible --name '^Fenmora' | head -1)
xdotool windowactivate --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
menu_height=$((HEIGHT - 436)) # the client area below the menu bar is 436 pixels high
click() { xdotool mousemove --window "$window" "$1" $(($2 + menu_height)) click 1; }

click 389 28 # Load Picture
sleep 1
xdotool type --delay 5 "$photo"
xdotool key Return
sleep 2
click 420 74 # the phone model's edit field
xdotool key ctrl+a
xdotool type --delay 5 "$model"
click 440 100 # Create Picture for this Phone
sleep 1
xdotool mousemove 1000 620

mkdir -p "$(dirname "$out")"
# -frame takes the window with the title bar the window manager drew around it.
import -frame -window "$window" "$out"
echo "wrote $out"
