#!/usr/bin/env bash
# Refreshes docs/main-window.png: the real program under Xvfb with a small window manager, after loading the
# project's sample photo and transforming it for one phone. With "fill", refreshes docs/fill-window.png
# instead: a wallpaper for a 1179 x 2556 screen typed in the model box, Tools > Fill screen checked, its part
# dragged a little to the left of the centre. FENMORA=path/to/fenmora takes that program instead of building
# one. Usage: scripts/screenshot.sh [output.png [fill]]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${2:-}
out=$(realpath -m "${1:-docs/main-window.png}")
photo=$PWD/tests/data/seeding_5312x2988.jpg
model="Sony Ericsson P800"
[[ $mode == fill ]] && model="1179x2556"
program=${FENMORA:-}

if [[ -z $program ]]; then
  ./scripts/setup.sh
  ./scripts/build.sh build-app -DFENMORA_TESTS=OFF -DFENMORA_BENCH=OFF >/dev/null
  program=build-app/ui/fenmora
fi
# The window manager only draws the title bar for the picture; nothing else needs it.
if ! command -v openbox >/dev/null; then
  apt-get install -y -q --no-install-recommends openbox >/dev/null
fi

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
# A home of its own: the remembered menu items start as a new user finds them.
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$(mktemp -d) "$program" 2>/dev/null &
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
if [[ $mode == fill ]]; then
  xdotool key alt+t
  sleep 0.5
  xdotool key f # Tools > &Fill screen
  sleep 0.5
fi
click 440 100 # Create Picture for this Phone
sleep 2
if [[ $mode == fill ]]; then
  # The picture follows the pointer: dragged 8 pixels to the right, the part kept goes left of the centre.
  xdotool mousemove --window "$window" 420 $((300 + menu_height)) mousedown 1
  for step in 2 4 6 8; do
    xdotool mousemove --window "$window" $((420 + step)) $((300 + menu_height))
    sleep 0.2
  done
  xdotool mouseup 1
  sleep 2
fi
xdotool mousemove 1000 620

mkdir -p "$(dirname "$out")"
# -frame takes the window with the title bar the window manager drew around it.
import -frame -window "$window" "$out"
echo "wrote $out"
