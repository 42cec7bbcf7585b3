#!/usr/bin/env bash
# The commands of docs/terminal.md's "Many photos" section, run as written: a folder tree through
# `find -print0 | fenmora -0 --files-from - --parents`, two hosts through GNU parallel, and a job array of four
# tasks through `split -n l/N/4`. The photos are a phone's dump, DCIM/100APPLE/IMG_0001.JPG beside
# DCIM/101APPLE/IMG_0001.JPG, with awkward names among them. The two hosts are this machine: a stand-in for
# ssh (PARALLEL_SSH) runs the remote command here, in the same shared folder. Checks that every photo's
# picture exists once and is byte for byte the picture of a single run over the same photos, that the JSON
# lines name exactly the pictures there, that GNU parallel warns of nothing, that a second run with
# --keep-existing reads no photo, and that a run killed with SIGTERM in the middle and then run again ends with
# every picture whole, each made once.
#
#   many_machines_test.sh FENMORA DOCS_TERMINAL_MD WORK_DIR
set -euo pipefail

fenmora=$1
docs=$2
work=$3

fail() {
  echo "many_machines_test FAILED: $*" >&2
  exit 1
}
command -v parallel >/dev/null || fail "GNU parallel is not installed (scripts/setup.sh installs it)"
command -v python3 >/dev/null || fail "python3 is not installed"

rm -rf "$work"
mkdir -p "$work/bin" "$work/home" "$work/tmp" "$work/shared/holiday" "$work/shared/phone"
ln -s "$fenmora" "$work/bin/fenmora"
# ssh [options] HOST [--] COMMAND...: runs COMMAND here, as sshd would run it through the remote user's shell.
cat >"$work/bin/ssh-stand-in" <<'SSH'
#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    -l | -o | -p | -i | -F | -S) shift 2 ;;
    -*) shift ;;
    *) shift; break ;;
  esac
done
[ "${1:-}" = "--" ] && shift
exec sh -c "$*"
SSH
chmod +x "$work/bin/ssh-stand-in"
# GNU parallel runs each job through the shell that SHELL names, on the host as here; where SHELL is not set
# (a CI runner, some job systems) it makes nothing and still ends with status 0. An ssh session always has it.
export PATH="$work/bin:$PATH" HOME="$work/home" TMPDIR="$work/tmp" PARALLEL_SSH="$work/bin/ssh-stand-in" SHELL=/bin/sh
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The section's commands, taken from the page itself.
section=$(awk '/^## Many photos/ { on = 1 } on' "$docs")
doc_command() {
  local found
  found=$(grep -F -- "$1" <<<"$section" | grep -v '^ *[-`#]' || true)
  [ "$(grep -c . <<<"$found")" = 1 ] || fail "docs/terminal.md has no single command with: $1"
  echo "$found"
}
tree_command=$(doc_command "find holiday/ -type f -print0 | fenmora -0 --files-from -")
parallel_command=$(doc_command "parallel -0 -N 100 -S host1,host2")
list_command=$(doc_command "-print0 > photos.list")
array_command=$(doc_command "split -t '\0' -n l/")
for recipe in "$tree_command" "$parallel_command" "$array_command"; do
  grep -qF -- "--parents" <<<"$recipe" || fail "a recipe does not keep the folders: $recipe"
done

# The photos: 160 of 640 x 480 made from four source photos, three folders of one camera's names and awkward
# names beside them.
cd "$work/shared"
awk 'BEGIN { printf "P6\n640 480\n255\n"; for (y = 0; y < 480; y++) for (x = 0; x < 640; x++)
  printf "%c%c%c", (x * 7 + y * 3) % 256, (x * y) % 256, (x + y * 5) % 256 }' >"$work/base.ppm"
for quality in 70 80 90 95; do cjpeg -quality $quality "$work/base.ppm" >"$work/base$quality.jpg"; done
qualities=(70 80 90 95)
for folder in 100APPLE 101APPLE 102APPLE; do
  mkdir -p "holiday/DCIM/$folder"
  for i in $(seq 1 50); do
    cp "$work/base${qualities[(i + ${#folder}) % 4]}.jpg" "holiday/DCIM/$folder/$(printf 'IMG_%04d.JPG' "$i")"
  done
done
cp "$work/base95.jpg" "holiday/DCIM/101APPLE/IMG_0001.JPG"
for i in $(seq 1 6); do cp "$work/base${qualities[i % 4]}.jpg" "holiday/photo $i.jpg"; done
mkdir -p "holiday/deeper"
cp "$work/base80.jpg" "holiday/deeper/-dash.jpg"
cp "$work/base90.jpg" "holiday/it's \"quoted\" \$HOME.jpg"
cp "$work/base95.jpg" "holiday/new
line.jpg"
cp "$work/base70.jpg" "holiday/caf$(printf '\351').jpg"
photos=160

# Checks that phone/ holds exactly the reference's pictures, byte for byte, and nothing else.
same_as_reference() {
  diff -r "$work/reference" phone >"$work/differences" 2>&1 && return
  head -c 2000 "$work/differences" >&2
  fail "$1: the pictures differ from a single run's"
}
# Checks that the JSON lines of the given files name exactly the pictures phone/ holds, each once, and that
# every picture named as saved or kept is there.
json_agrees() {
  python3 - "$@" <<'PY' || fail "the JSON lines do not agree with the files in phone/"
import base64, json, os, sys
named = []
for name in sys.argv[1:]:
    with open(name, "rb") as lines:
        for line in lines:
            record = json.loads(line)
            if record["status"] in ("saved", "kept"):
                named.append(base64.b64decode(record["picture_base64"]) if "picture_base64" in record
                             else record["picture"].encode())
files = [os.path.join(root, f) for root, _, fs in os.walk(b"phone") for f in fs]
assert len(named) == len(set(named)), "a picture is named twice"
assert set(named) == set(files), (sorted(set(named) ^ set(files))[:5])
PY
}
# Prints the JSON lines' statuses and pictures (as hex) of the given files, one "status hex" a line.
statuses() {
  python3 - "$@" <<'PY'
import base64, json, sys
for name in sys.argv[1:]:
    with open(name, "rb") as lines:
        for line in lines:
            record = json.loads(line)
            photo = base64.b64decode(record["photo_base64"]) if "photo_base64" in record else record["photo"].encode()
            print(record["status"], photo.hex())
PY
}
count() { grep -c "^$1 " || true; }
# How many files a folder holds (a name may hold a new line).
files_in() { find "$1" -type f -printf x | wc -c; }

[ "$(files_in holiday)" = $photos ] || fail "the tree holds $(files_in holiday) photos"
# A single run over the same photos, named as arguments: the reference.
mkdir "$work/reference"
fenmora -p Siemens -o "$work/reference" --parents -- holiday/*.jpg holiday/deeper/*.jpg holiday/DCIM/*/*.JPG ||
  fail "the single run failed"
[ "$(files_in "$work/reference")" = $photos ] || fail "the single run made $(files_in "$work/reference") pictures"
# Without --parents the repeated names cannot all be kept: the run refuses every second one.
mkdir "$work/flat"
if fenmora -p Siemens -o "$work/flat" -- holiday/DCIM/*/*.JPG 2>"$work/flat.err"; then
  fail "a run without --parents kept photos of one name apart"
fi
grep -q "earlier in this run, already writes" "$work/flat.err" || fail "no refusal without --parents"

echo "the folder tree through find -print0"
eval "$tree_command" || fail "the tree command failed"
same_as_reference "find -print0 | fenmora"
rm -rf phone && mkdir phone

echo "two hosts through GNU parallel"
eval "$parallel_command" 2>"$work/parallel.err" || fail "parallel failed: $(cat "$work/parallel.err")"
same_as_reference "parallel"
json_agrees results.jsonl
[ ! -s "$work/parallel.err" ] || fail "parallel said: $(cat "$work/parallel.err")"
made=$(statuses results.jsonl)
[ "$(count saved <<<"$made")" = $photos ] || fail "parallel: $(count saved <<<"$made") photos saved"
[ "$(cut -d' ' -f2 <<<"$made" | sort -u | wc -l)" = $photos ] || fail "parallel: a photo was made twice"

echo "again with --keep-existing, every photo emptied: none is read"
cp -a holiday "$work/holiday-kept"
find holiday -type f -exec sh -c ': > "$1"' sh {} \;
eval "$parallel_command" 2>"$work/parallel.err" || fail "the second run failed: $(cat "$work/parallel.err")"
made=$(statuses results.jsonl)
[ "$(count kept <<<"$made")" = $photos ] || fail "the second run kept $(count kept <<<"$made") pictures"
same_as_reference "the second run"
json_agrees results.jsonl
rm -rf holiday && mv "$work/holiday-kept" holiday

echo "a run killed with SIGTERM in the middle, then run again"
# The run goes at the lowest priority, so that on a busy machine this shell still sees it in the middle; a run
# that ends all the same before it is killed is started again (at most five times).
shopt -s nullglob
for attempt in 1 2 3 4 5; do
  rm -rf phone && mkdir phone
  setsid nice -n 19 bash -c "$parallel_command" 2>"$work/parallel.err" &
  leader=$!
  for _ in $(seq 1 1200); do
    [ "$(files_in phone)" -ge $((photos / 4)) ] && break
    sleep 0.02
  done
  # SIGTERM to every process of the run, as a job system ends a job whose time is up.
  for pid in $(ps -o pid= -s "$leader"); do kill -TERM "$pid" 2>/dev/null || true; done
  wait "$leader" || true
  for _ in $(seq 1 600); do
    [ -z "$(ps -o pid= -s "$leader")" ] && break
    sleep 0.05
  done
  [ -z "$(ps -o pid= -s "$leader")" ] || fail "the killed run did not end"
  done_before=$(files_in phone)
  [ "$done_before" -lt $photos ] && break
  echo "the run ended before it could be killed (attempt $attempt)"
done
shopt -u nullglob
[ "$done_before" -lt $photos ] || fail "the run ended before it could be killed in the middle, five times"
while IFS= read -r -d '' picture; do
  cmp -s "$picture" "$work/reference/${picture#phone/}" || fail "after the kill, $picture is not whole"
done < <(find phone -type f -print0)
# Each picture there keeps its file (its inode and time) through the second run: it is not made again.
stamps() { find phone -type f -exec stat -c '%n %i %Y.%y' {} +; }
stamps >"$work/before-resume"
eval "$parallel_command" 2>"$work/parallel.err" || fail "the run after the kill failed: $(cat "$work/parallel.err")"
same_as_reference "the run after the kill"
json_agrees results.jsonl
made=$(statuses results.jsonl)
[ "$(count kept <<<"$made")" = "$done_before" ] || fail "after the kill: $(count kept <<<"$made") kept of $done_before"
[ "$(count saved <<<"$made")" = $((photos - done_before)) ] || fail "after the kill: $(count saved <<<"$made") saved"
while read -r line; do
  grep -qxF -- "$line" <(stamps) || fail "a picture was made again: $line"
done <"$work/before-resume"

echo "a job array of four tasks through split -n l/N/4"
rm -rf phone && mkdir phone
eval "$list_command"
for SLURM_ARRAY_TASK_ID in 1 2 3 4; do
  eval "$array_command" || fail "task $SLURM_ARRAY_TASK_ID failed"
done
same_as_reference "the job array"
json_agrees results-1.jsonl results-2.jsonl results-3.jsonl results-4.jsonl
made=$(statuses results-1.jsonl results-2.jsonl results-3.jsonl results-4.jsonl)
[ "$(count saved <<<"$made")" = $photos ] || fail "the job array saved $(count saved <<<"$made")"
[ "$(cut -d' ' -f2 <<<"$made" | sort -u | wc -l)" = $photos ] || fail "the job array made a photo twice"

echo "many_machines_test: passed"
