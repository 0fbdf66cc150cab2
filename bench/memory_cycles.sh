#!/usr/bin/env bash
# Resident memory and heap in use of the converter's window over a long
# session: 30 files added and removed again, CYCLES times, once handed to the
# window directly and once chosen in the program's own open-file dialog, on a
# private X server with a window manager. Prints each side's figures every
# few cycles and the growth from cycle 10 to the last against cycle 10 (a
# ratio of 1.00 is flat).
#
#   bench/memory_cycles.sh [build-folder] [cycles]
#
# build-folder defaults to build, cycles to 50.
set -euo pipefail

build=${1:-build}
cycles=${2:-50}
driver="$build/tests/add_remove_cycles/add_remove_cycles"
[ -x "$driver" ] || { echo "no $driver; build first" >&2; exit 1; }
driver=$(realpath "$driver")

work=$(mktemp -d)
xvfb_pid='' wm_pid=''
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Thirty small clips of the kinds users add: H.264/AAC, WMV, MPEG-4 in MOV.
for i in $(seq -w 1 10); do
    ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 \
        -c:v libx264 -c:a aac -shortest -y "$work/m$i.mp4"
    ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 \
        -c:v wmv2 -c:a wmav2 -shortest -y "$work/w$i.wmv"
    ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 \
        -c:v mpeg4 -c:a libmp3lame -shortest -y "$work/v$i.mov"
done

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/display")
rm -f "$work/display"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

run() {
    (cd "$work" && "$driver" "$@" "$cycles" $(cd "$work" && ls) 2>/dev/null)
}

report() {
    local name=$1 table=$2
    echo "== $name"
    awk -v last="$cycles" 'NR == 1 || $1 == 1 || $1 % 10 == 0 || $1 == last' <<<"$table" |
        column -t
    awk -v last="$cycles" -v name="$name" '
        $1 == 10 { rss10 = $2; heap10 = $3 }
        $1 == last { rss = $2; heap = $3 }
        END {
            printf "%s: resident cycle %d / cycle 10 = %.3f (%+d KiB), heap = %.3f (%+d KiB)\n",
                name, last, rss / rss10, rss - rss10, heap / heap10, heap - heap10
        }' <<<"$table"
}

direct=$(run)
dialog=$(run --file-dialog)
report "files handed over" "$direct"
report "files typed into the open-file dialog" "$dialog"
