#!/usr/bin/env bash
# End-to-end test of the real program: starts it on a display of its own (Xvfb) and uses it as a person
# would, with xdotool: loads a photo through the open dialog, scrolls (bars, wheel, drag), picks a phone,
# transforms, saves through the save dialog, opens and closes the About dialog and leaves with File > Exit.
# Then starts it again with a photo named on its command line, as a file manager's "Open With" does: a
# portrait stored on its side with an Exif orientation, which must show upright and scroll over its upright
# size; and once more with a HEIC photo, which must show and scroll like a JPEG.
#
#   fenmora_e2e.sh FENMORA E2E_TOOL WORK_DIR [save|fill]
#
# With "save" it runs the save dialog's steps instead: overwriting asks about the file that is written, and a
# name typed after a "No" is the one saved. With "fill" it makes a wallpaper for a screen size typed in the
# model box, with Tools > Fill screen, drags the picture in the preview as far as it goes and saves: the
# file must be the terminal's for the same screen and focus.
#
# Everything it makes goes into WORK_DIR; on failure a screenshot of the whole display is saved there too.
# Set E2E_SHOTS=1 to keep a screenshot of every step. Every wait is bounded, so a stuck program fails the
# test with the step it was in rather than hanging it.
set -uo pipefail

fenmora=$1
tool=$2
work=$3

step="checking the tools"
xvfb_pid=""
app_pid=""

say() { echo "e2e [${SECONDS} s]: $*"; }
begin() {
  step=$1
  say "$step"
}

# snap NAME: a screenshot of the whole display into WORK_DIR/NAME.png.
snap() { timeout 10 import -display "$DISPLAY" -window root "$work/$1.png" 2>/dev/null; }

fail() {
  echo "e2e FAILED while $step: $*" >&2
  if [ -n "${DISPLAY:-}" ] && snap failure; then echo "e2e: screenshot $work/failure.png" >&2; fi
  if [ -s "$work/fenmora.log" ]; then
    echo "--- program output:" >&2
    cat "$work/fenmora.log" >&2
  fi
  exit 1
}

stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  stop "$app_pid"
  stop "$xvfb_pid"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

xdo() { timeout 10 xdotool "$@" || fail "xdotool $* did not work"; }

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails the test with WHAT after SECONDS.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended while waiting for $what"; fi
    [ $SECONDS -lt $deadline ] || fail "no $what after ${seconds} s"
    sleep 0.2
  done
}

# shows NAME TOOL_ARGS...: takes a screenshot NAME and checks it with the e2e tool.
shows() {
  snap "$1" || return 1
  local name=$1
  shift
  "$tool" "$1" "$work/$name.png" "${@:2}"
}

# wait_until_shown SECONDS WHAT NAME TOOL_ARGS...: screenshots until the tool's check holds; on time out the
# tool's last complaint is part of the failure.
wait_until_shown() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until shows "$@" 2>"$work/check.txt"; do
    [ $SECONDS -lt $deadline ] || fail "$what: $(cat "$work/check.txt")"
    sleep 0.3
  done
  [ "${E2E_SHOTS:-0}" = 1 ] && say "screenshot $work/$1.png"
  return 0
}

visible_window() { timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(visible_window "$1")" ]; }
no_window() { [ -z "$(visible_window "$1")" ]; }
# A drop-down list or an open menu: a mapped, untitled window of the program's. (xdotool's --onlyvisible
# misses these override-redirect windows, so xwininfo decides.)
has_popup() {
  local id
  for id in $(timeout 10 xwininfo -root -children | awk '/ "fenmora": \(/ {print $1}'); do
    timeout 10 xwininfo -id "$id" | grep -q IsViewable && return 0
  done
  return 1
}
no_popup() { ! has_popup; }

# Window geometry (absolute left, top, width, height) from xwininfo.
geometry() {
  timeout 10 xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                      /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# click_client X Y: a click at a point of the main window's client area. (No --sync: xdotool 3.2016 waits
# 15 s when the pointer is already there; the X server keeps the move and the click in order anyway.)
click_client() { xdo mousemove $((client_x + $1)) $((client_y + $2)) click 1; }

# in_dialog TITLE TEXT: types TEXT into the file name field of the dialog TITLE and confirms with Return.
in_dialog() {
  local title=$1 text=$2 dialog dx dy dw dh
  wait_for 10 "$title dialog" has_window "^$title\$"
  dialog=$(visible_window "^$title\$")
  read -r dx dy dw dh < <(geometry "$dialog")
  xdo mousemove $((dx + dw / 2)) $((dy + dh / 2))  # keys go to the window under the pointer
  sleep 0.3
  xdo type --delay 10 "$text"
  xdo key Return
  # A completion list may have taken the first Return.
  for _ in $(seq 15); do no_window "^$title\$" && return 0; sleep 0.2; done
  xdo key Return
  wait_for 10 "$title dialog closing" no_window "^$title\$"
}

for program in Xvfb xdotool xwininfo import timeout; do
  command -v "$program" >/dev/null || fail "$program is not installed (scripts/setup.sh installs it)"
done
[ -x "$fenmora" ] || fail "no program at $fenmora"
[ -x "$tool" ] || fail "no e2e tool at $tool"
rm -rf "$work" && mkdir -p "$work/home" || fail "cannot make $work"
# What Qt keeps for the user (the file dialog's history) goes into the work folder, not the user's home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state"

begin "starting Xvfb"
# Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 15 "display number from Xvfb" test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"
say "display $DISPLAY"

begin "making the test photo"
photo="$work/photo 1000x800.jpg"  # a blank in the name, as people's files have
"$tool" photo "$photo" 1000 800 || fail "cannot write the photo"

# start_fenmora [ARGS...]: starts the program and finds its main window's client area on the screen.
start_fenmora() {
  "$fenmora" "$@" >"$work/fenmora.log" 2>&1 &
  app_pid=$!
  wait_for 20 "main window" has_window '^Fenmora'
  main=$(visible_window '^Fenmora')
  read -r win_x win_y win_w win_h < <(geometry "$main")
  [ "$win_w" = 681 ] || fail "main window is $win_w wide, not 681"
  menu_h=$((win_h - 436))
  [ $menu_h -ge 10 ] && [ $menu_h -le 40 ] || fail "main window is $win_h high: no room for a menu bar above 436"
  [ "$win_x $win_y" = "$(((1024 - 681) / 2)) $(((768 - win_h) / 2))" ] || fail "main window not centred: at $win_x,$win_y"
  client_x=$win_x
  client_y=$((win_y + menu_h))
  say "main window at $win_x,$win_y, client area from $client_x,$client_y"
  # The view's area on the screen. The scroll bars lie over its last column and row: 320 x 392 can be seen.
  view=($((client_x + 8)) $((client_y + 16)) 320 392)
}

# exit_with_menu: File > Exit, and the program must end with status 0.
exit_with_menu() {
  click_client 15 $((-menu_h / 2))  # "File", the first title of the menu bar
  wait_for 10 "File menu" has_popup
  xdo key x  # E&xit
  ends_well "File > Exit"
}

# ends_well WHAT: the program must end within 10 s of WHAT, with status 0.
ends_well() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program is still running 10 s after $1"
  wait "$app_pid"
  local status=$?
  app_pid=""
  [ $status = 0 ] || fail "the program ended with status $status"
}

# drag_thumb X Y DX DY: drags a scroll bar's thumb from (X, Y) of the client area by (DX, DY), in steps.
drag_thumb() {
  local x=$1 y=$2 dx=$3 dy=$4
  xdo mousemove $((client_x + x)) $((client_y + y)) mousedown 1
  for step in 1 2 3 4; do
    xdo mousemove $((client_x + x + dx * step / 4)) $((client_y + y + dy * step / 4))
    sleep 0.05
  done
  xdo mouseup 1
}

# The save dialog, as a person answers its questions (run with "save" as the fourth argument): the name the
# user last typed is the one written, and a file is replaced only after a yes to that very file's name.
# keys_to WINDOW XDOTOOL_ARGS...: keys for WINDOW, with the pointer over it. The main window is given the
# focus (nobody gives it back after a dialog); the dialog and its question get keys as a person's do
# without a window manager: where the pointer is, with Qt's own idea of which window is active.
keys_to() {
  local id=$1 x y w h
  shift
  read -r x y w h < <(geometry "$id")
  xdo mousemove $((x + w / 2)) $((y + h / 2))
  if [ "$id" = "$main" ]; then xdo windowfocus "$id"; fi
  sleep 0.3
  xdo "$@"
}
# The replace question: a window titled like the save dialog that is not the dialog itself.
replace_question() {
  local id
  for id in $(timeout 10 xdotool search --onlyvisible --name '^Save As$' 2>/dev/null); do
    [ "$id" != "$dialog" ] && echo "$id" && return 0
  done
  return 1
}
open_save_dialog() {
  keys_to "$main" key ctrl+s
  wait_for 10 "Save As dialog" has_window '^Save As$'
  dialog=$(visible_window '^Save As$')
}
# confirm_name [TEXT]: replaces the name field's text with TEXT (when given) and presses Return; then waits
# until the dialog closes (outcome "closed") or asks about replacing a file (outcome "asked").
confirm_name() {
  if [ $# -gt 0 ]; then
    keys_to "$dialog" key ctrl+a
    xdo type --delay 20 "$1"
  fi
  keys_to "$dialog" key Return
  local deadline=$((SECONDS + 10))
  until [ $SECONDS -ge $deadline ]; do
    question=$(replace_question) && outcome=asked && return 0
    no_window '^Save As$' && outcome=closed && return 0
    sleep 0.2
  done
  fail "the save dialog neither closed nor asked anything"
}
no_question() { [ -z "$(replace_question)" ]; }
not_same() { ! cmp -s "$1" "$2"; }
answer() {  # answer y|n: answers the replace question
  keys_to "$question" key "$1"
  wait_for 10 "replace question closing" no_question
}

save_steps() {
  local album="$work/album" photo_copy="$work/photo.jpg.before"
  mkdir -p "$album" || fail "cannot make $album"
  "$tool" photo "$album/photo.jpg" 1000 800 || fail "cannot write the photo"
  "$tool" photo "$album/zebra.jpg" 400 400 || fail "cannot write a second photo"
  cp "$album/photo.jpg" "$photo_copy"
  cd "$album" || fail "cannot enter $album"

  begin "starting Fenmora with photo.jpg and creating its picture with Ctrl+T"
  start_fenmora "$album/photo.jpg"
  wait_until_shown 15 "the view does not show the photo" loaded view "${view[@]}" 0 0
  keys_to "$main" key ctrl+t
  wait_until_shown 15 "no 120 x 96 picture for the Hitachi P300" created preview \
    $((client_x + 360)) $((client_y + 168)) 120 96 1000 800

  begin "Ctrl+S, typing photo.jpg and answering No"
  open_save_dialog
  confirm_name photo.jpg
  [ "$outcome" = asked ] || fail "saving as photo.jpg did not ask before replacing the photo"
  answer n
  has_window '^Save As$' || fail "No closed the save dialog"

  begin "typing other instead and pressing Return"
  confirm_name other
  if [ "$outcome" = asked ]; then
    say "the dialog asked again about replacing a file; answering Yes as the user did"
    answer y
  fi
  wait_for 10 "save dialog closing" no_window '^Save As$'
  wait_for 10 "other.jpg" test -s "$album/other.jpg"
  cmp -s "$album/photo.jpg" "$photo_copy" || fail "photo.jpg was replaced"
  [ "$outcome" = closed ] || fail "the dialog asked about replacing a file though other.jpg did not exist"
  "$tool" saved "$album/other.jpg" 120 96 || fail "other.jpg is not the picture"

  begin "a picture for the Siemens, saved under the name the dialog suggests"
  click_client $((352 + 80)) $((64 + 10))  # the model box's field
  keys_to "$main" key ctrl+a
  xdo type --delay 20 "Siemens"
  keys_to "$main" key ctrl+t
  wait_until_shown 15 "no 100 x 80 picture for the Siemens" siemens preview \
    $((client_x + 360)) $((client_y + 168)) 100 80 1000 800
  open_save_dialog
  confirm_name
  [ "$outcome" = closed ] || fail "the suggested name asked about replacing a file"
  wait_for 10 "photo-Siemens.jpg beside the photo" test -s "$album/photo-Siemens.jpg"
  "$tool" saved "$album/photo-Siemens.jpg" 100 80 || fail "photo-Siemens.jpg is not the picture"

  begin "saving over other.jpg: No keeps it, Yes replaces it"
  cp "$album/other.jpg" "$work/other.jpg.before"
  open_save_dialog
  confirm_name other.jpg
  [ "$outcome" = asked ] || fail "saving over other.jpg did not ask"
  answer n
  has_window '^Save As$' || fail "No closed the save dialog"
  cmp -s "$album/other.jpg" "$work/other.jpg.before" || fail "No still replaced other.jpg"
  confirm_name
  [ "$outcome" = asked ] || fail "the second Return did not ask about other.jpg"
  answer y
  wait_for 10 "save dialog closing" no_window '^Save As$'
  wait_for 10 "other.jpg replaced" not_same "$album/other.jpg" "$work/other.jpg.before"
  "$tool" saved "$album/other.jpg" 100 80 || fail "other.jpg does not hold the Siemens picture"
  cmp -s "$album/photo.jpg" "$photo_copy" || fail "photo.jpg was replaced"

  begin "leaving with Ctrl+Q"
  keys_to "$main" key ctrl+q
  ends_well "Ctrl+Q"
}

# A wallpaper for a phone of today: a size typed in the model box, Tools > Fill screen, and the part of the
# photo chosen by dragging the picture in the preview. The picture follows the pointer: dragged to the right
# until it goes no further, the part kept is the photo's left edge, which the terminal's --focus 0,50 gives.
fill_steps() {
  local album="$work/fill"
  mkdir -p "$album/batch" || fail "cannot make $album"
  "$tool" photo "$album/photo.jpg" 2400 1600 || fail "cannot write the photo"

  begin "starting Fenmora with a photo, typing 1179x2556 in the model box"
  start_fenmora "$album/photo.jpg"
  wait_until_shown 15 "the view does not show the photo" fill-loaded view "${view[@]}" 0 0
  click_client $((352 + 80)) $((64 + 10))  # the model box's field
  keys_to "$main" key ctrl+a
  xdo type --delay 20 "1179x2556"

  begin "ticking Tools > Fill screen and transforming"
  keys_to "$main" key alt+t
  wait_for 10 "Tools menu" has_popup
  xdo key f  # &Fill screen
  wait_for 10 "Tools menu closing" no_popup
  keys_to "$main" key ctrl+t
  # The picture covers the green field's corner once it is made.
  made() {
    snap fill-made && [ "$("$tool" pixel "$work/fill-made.png" $((client_x + 361)) $((client_y + 171)))" != "0 255 0" ]
  }
  wait_for 15 "a picture in the preview" made
  cp "$work/fill-made.png" "$work/fill-centred.png"

  begin "dragging the picture in the preview to the right as far as it goes"
  local x=$((client_x + 360 + 40)) y=$((client_y + 168 + 120))
  xdo mousemove "$x" "$y" mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdo mousemove $((x + 300 * step / 8)) "$y"
    sleep 0.1
  done
  xdo mouseup 1
  sleep 1
  snap fill-dragged || fail "cannot take a screenshot"

  begin "saving the wallpaper"
  open_save_dialog
  confirm_name "$album/window.jpg"
  [ "$outcome" = closed ] || fail "the save dialog asked about replacing a file"
  wait_for 10 "window.jpg" test -s "$album/window.jpg"

  begin "comparing with fenmora --fill --size 1179x2556 --focus 0,50"
  "$fenmora" --fill --size 1179x2556 --focus 0,50 -o "$album/batch" "$album/photo.jpg" >"$work/batch.log" 2>&1 ||
    fail "the terminal's run failed: $(cat "$work/batch.log")"
  "$tool" saved "$album/window.jpg" 1179 2556 || fail "window.jpg is not a 1179 x 2556 picture"
  cmp -s "$album/window.jpg" "$album/batch/photo.jpg" ||
    fail "the window's file is not the terminal's for --focus 0,50 (the centred one: $(
      "$fenmora" --fill --size 1179x2556 -o "$album" "$album/photo.jpg" >/dev/null 2>&1
      cmp -s "$album/window.jpg" "$album/photo.jpg" && echo same || echo different))"

  begin "leaving with Ctrl+Q"
  keys_to "$main" key ctrl+q
  ends_well "Ctrl+Q"
}

if [ "${4:-}" = fill ]; then
  fill_steps
  say "passed"
  exit 0
fi

if [ "${4:-}" = save ]; then
  save_steps
  say "passed"
  exit 0
fi

begin "starting Fenmora"
start_fenmora

begin "checking the screen field"
snap started || fail "cannot take a screenshot"
# Image3's frame at (356, 164) and its first purple dot at (356 + 4, 164 + 7), seen past the empty preview.
[ "$("$tool" pixel "$work/started.png" $((client_x + 356)) $((client_y + 164)))" = "0 0 0" ] || fail "no black frame"
[ "$("$tool" pixel "$work/started.png" $((client_x + 360)) $((client_y + 171)))" = "206 36 255" ] ||
  fail "no purple dot at the field's first dot"
[ "$("$tool" pixel "$work/started.png" $((client_x + 361)) $((client_y + 171)))" = "0 255 0" ] || fail "no green field"

begin "loading the photo through the open dialog"
click_client $((352 + 37)) $((16 + 12))  # Load Picture
in_dialog Open "$photo"
wait_until_shown 15 "the view does not show the photo's top-left corner" loaded view "${view[@]}" 0 0

begin "scrolling with the arrows"
for _ in 1 2 3; do click_client $((8 + 321 - 6)) $((408 + 8)); done  # ScrollBar1's right arrow
for _ in 1 2; do click_client $((328 + 8)) $((16 + 393 - 6)); done  # ScrollBar2's down arrow
wait_until_shown 10 "after 3 right and 2 down the view does not show the photo from (3, 2)" scrolled view \
  "${view[@]}" 3 2

begin "dragging the horizontal thumb"
thumb=$((8 + 16 + 4))  # just right of the left arrow: the thumb is near the bar's left end
xdo mousemove $((client_x + thumb)) $((client_y + 408 + 8)) mousedown 1
for offset in 40 80 120 150; do
  xdo mousemove $((client_x + thumb + offset)) $((client_y + 408 + 8))
  sleep 0.05
done
xdo mouseup 1
dragged_far() {
  local from
  from=$(shows dragged locate "${view[@]}") || return 1
  read -r from_x from_y <<<"$from"
  [ "$from_x" -gt 100 ] && [ "$from_y" = 2 ]
}
wait_for 10 "view moved right by the drag, still 2 rows down" dragged_far
say "after the drag the view shows the photo from ($from_x, $from_y)"

begin "scrolling with the wheel, with Shift and the wheel, and by dragging the photo"
xdo mousemove $((view[0] + 160)) $((view[1] + 200))
xdo click 5  # one notch towards the user: an eighth of the view's 393 rows
wait_until_shown 10 "a notch of the wheel did not move the view down by 49 rows" wheeled view "${view[@]}" \
  "$from_x" 51
xdo keydown shift click 5 keyup shift  # an eighth of the view's 321 columns to the right
wait_until_shown 10 "Shift and a notch did not move the view right by 40 columns" shift-wheeled view \
  "${view[@]}" $((from_x + 40)) 51
xdo mousedown 1
for step in 1 2 3 4; do
  xdo mousemove $((view[0] + 160 - 30 * step / 4)) $((view[1] + 200 - 20 * step / 4))
  sleep 0.05
done
xdo mouseup 1
wait_until_shown 10 "dragging the photo 30 left and 20 up did not move the view with it" photo-dragged view \
  "${view[@]}" $((from_x + 70)) 71

begin "picking Sony Ericsson P800 from the model list"
click_client $((352 + 177 - 8)) $((64 + 10))  # the model box's arrow
wait_for 10 "model list dropped down" has_popup
xdo type --delay 20 "Sony Ericsson P8"  # the list goes to the first name so starting
sleep 0.3
xdo key Return
wait_for 10 "model list closing" no_popup

begin "transforming"
click_client $((352 + 88)) $((88 + 12))  # Create Picture for this Phone
# 1000 x 800 into 208 x 144 gives 180 x 144, shown from Image2's corner at (360, 168).
wait_until_shown 15 "the preview does not show the 180 x 144 picture on the screen field" transformed preview \
  $((client_x + 360)) $((client_y + 168)) 180 144 1000 800

begin "saving through the save dialog"
click_client $((352 + 88)) $((115 + 12))  # Save adapted image
in_dialog "Save As" "$work/for the phone"  # no extension: the dialog adds .jpg
wait_for 10 "saved file" test -s "$work/for the phone.jpg"
"$tool" saved "$work/for the phone.jpg" 180 144 || fail "the saved file is not right"

begin "opening About from the Help menu"
xdo mousemove $((client_x + 500)) $((client_y + 300))
# Without a window manager nobody gives the main window the focus back after the save dialog: take it, so
# that the menu bar's Alt+H reaches it.
xdo windowfocus "$main"
sleep 0.3
xdo key alt+h
wait_for 10 "Help menu" has_popup
xdo key Return  # its only item, About Fenmora
wait_for 10 "About dialog" has_window '^About Fenmora$'
about=$(visible_window '^About Fenmora$')
read -r ax ay aw ah < <(geometry "$about")
[ "$aw $ah" = "326 164" ] || fail "About dialog is ${aw}x${ah}"
[ "$ax $ay" = "$(((1024 - 326) / 2)) $(((768 - 164) / 2))" ] || fail "About dialog not centred: at $ax,$ay"
[ "${E2E_SHOTS:-0}" = 1 ] && snap about && say "screenshot $work/about.png"
xdo mousemove $((ax + 136 + 37)) $((ay + 136 + 12)) click 1  # OK
wait_for 10 "About dialog closing" no_window '^About Fenmora$'

begin "leaving with File > Exit"
exit_with_menu

begin "starting Fenmora with a portrait photo stored on its side named on the command line"
turned="$work/portrait 608x912.jpg"
"$tool" turned-photo "$turned" 608 912 || fail "cannot write the turned photo"
start_fenmora "$turned"
wait_until_shown 15 "the view does not show the upright photo's top-left corner" turned-loaded view \
  "${view[@]}" 0 0

begin "scrolling the upright photo to its far corner"
# Upright it is 608 x 912: the bars reach 608 - 322 = 286 and 912 - 394 = 518 (on its side it would be 518
# wide and 214 high). Dragging each thumb far past its end shows the last place the bars reach.
drag_thumb $((8 + 16 + 4)) $((408 + 8)) 600 0
drag_thumb $((328 + 8)) $((16 + 16 + 4)) 0 700
wait_until_shown 10 "the view does not show the upright photo from (286, 518)" turned-scrolled view \
  "${view[@]}" 286 518

begin "leaving again with File > Exit"
exit_with_menu

begin "starting Fenmora with a HEIC photo named on the command line"
heic="$work/IMG 1000x800.heic"
"$tool" heif-photo "$heic" 1000 800 || fail "cannot write the HEIC photo"
start_fenmora "$heic"
wait_until_shown 15 "the view does not show the HEIC photo's top-left corner" heic-loaded view "${view[@]}" 0 0

begin "scrolling the HEIC photo to its far corner"
# The bars reach 1000 - 322 = 678 and 800 - 394 = 406.
drag_thumb $((8 + 16 + 4)) $((408 + 8)) 600 0
drag_thumb $((328 + 8)) $((16 + 16 + 4)) 0 700
wait_until_shown 10 "the view does not show the HEIC photo from (678, 406)" heic-scrolled view "${view[@]}" 678 406

begin "leaving the HEIC photo with File > Exit"
exit_with_menu

say "passed"
