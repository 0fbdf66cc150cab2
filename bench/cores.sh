#!/usr/bin/env bash
# What cutting the video into parts buys for the encoders that run on one
# core only, all measured in the same run on a camera-like clip (a detailed
# moving picture with sensor noise and a tone, kept as high-quality H.264):
#
#   1. each such codec with all usable cores (the default: one part per core)
#      against the same conversion held to one core with taskset, which
#      leaves it in one piece;
#      and against one piece on all cores (the converter's way before
#      parts, when ffmpeg's decoder, or an encoder of its own threads, may
#      use the other cores);
#   2. the cost of cutting: split into two parts but held to one core
#      (QUORVEL_ENCODERS=2) against one piece on that core;
#   3. PSNR-Y of the split file and of the one-piece file, each against the
#      source, and the size of their video streams;
#   4. a five-file batch through quorvel-convert, one file after another,
#      against the same batch as it ran before there were parts (a copy of
#      quorvel-convert whose encoder tool is told to make one piece), and
#      against two files at once;
#   5. how late a program at normal priority wakes from 10 ms sleeps while
#      the encoders fill every core, against the machine without them, and
#      against plain ffmpeg encoders at nice 0 (ave lowers its own to 10).
#
#   bench/cores.sh [program-folder] [seconds] [rounds] [codec-pattern] [batch-families]
#
# program-folder defaults to build/bin; seconds (default 60) is the clip's
# length; each timing is the quickest of `rounds` runs (default 1); the
# codec-pattern (an extended regular expression, default all) picks codecs
# by name, e.g. 'xvid|wmv2|flv'; batch-families defaults to "avi" (e.g.
# "avi wmv"; "" skips the batch).
#
# Columns of the codec table (ratios: smaller is quicker):
#   1core s      wall seconds of one piece held to one core
#   all/1 wall   all cores against one core, wall time (goal: at most 0.6
#                on two cores); cpu the same for CPU time (user + system)
#   all/piece    all cores against one piece on all cores, wall time
#   cut/1 wall   split held to one core against one piece held to one core
#                (goal: at most 1.05); cpu the same for CPU time
#   dB cut-1     PSNR-Y of the split file less that of the one piece (goal:
#                no worse than -0.1)
#   size cut/1   video bytes of the split file against the one piece
#   frames       video packets of the split file / the one piece
#   wake p99/max how late (ms) the probe woke during the split conversion
#                with all cores
#
# Frame sizes are 1280x720 at 30 frames/s and 1200 kbit/s, except h263
# (its standard sizes only: 704x576) and svq1 (640x360: its encoder is
# several times slower than the others and would take most of the run).
#
# The machine may be shared: the encoders run at nice 10, so any other busy
# program at the default priority takes most of a core from them and wall
# times swing; CPU times much less. The load average is printed at the end.
set -euo pipefail

folder=${1:-build/bin}
seconds=${2:-60}
rounds=${3:-1}
only=${4:-.}
batchFamilies=${5-avi}
ave="$folder/ave"
convert="$folder/quorvel-convert"
token=uxozazh-ujeq-esowrzehrpkiap
for p in "$ave" "$convert"; do [ -x "$p" ] || { echo "not an executable: $p" >&2; exit 1; }; done
ave=$(realpath "$ave")
convert=$(realpath "$convert")
# The runs say themselves how many parts they want.
unset QUORVEL_ENCODERS

work=$(mktemp -d)
probePid=
trap '[ -n "$probePid" ] && kill "$probePid" 2>/dev/null; rm -rf "$work"' EXIT

# Wakes every 10 ms at the default priority, as a window's event loop would,
# and writes how late each wake-up came, in microseconds, until SIGTERM.
cat >"$work/probe.c" <<'EOF'
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t done;
static void stop(int signal) { (void)signal; done = 1; }

int main(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = stop; /* no SA_RESTART: the sleep ends at once */
    sigaction(SIGTERM, &action, NULL);
    const struct timespec period = {0, 10000000};
    struct timespec before, after;
    while (!done) {
        clock_gettime(CLOCK_MONOTONIC, &before);
        if (nanosleep(&period, NULL) != 0)
            break;
        clock_gettime(CLOCK_MONOTONIC, &after);
        long late = (after.tv_sec - before.tv_sec) * 1000000L +
                    (after.tv_nsec - before.tv_nsec) / 1000 - 10000;
        printf("%ld\n", late);
    }
    return 0;
}
EOF
"${CC:-cc}" -O2 -o "$work/probe" "$work/probe.c"
probeStart() { "$work/probe" >>"$1" & probePid=$!; }
probeStop() { kill -TERM "$probePid"; wait "$probePid" || true; probePid=; }
# "p99 max" in ms of the wake-ups in a file.
lateness() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "n/a n/a"; exit }
        i = int(NR * 0.99 + 0.999); if (i > NR) i = NR
        printf "%.1f %.1f\n", v[i] / 1000, v[NR] / 1000 }'
}

# The camera-like source: a detailed moving test picture with sensor noise
# changing every frame, kept at the bit rate of a camera's own H.264.
src="$work/camera.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=s=1280x720:r=30:d=$seconds,noise=alls=8:allf=t,format=yuv420p" \
    -f lavfi -i "sine=f=440:d=$seconds" -c:v libx264 -preset veryfast -crf 22 -g 60 \
    -c:a aac -b:a 192k -y "$src"

mp3="-acodec libmp3lame -ab 128k -ac 2 -ar 44100 -vol 256"
wma="-acodec wmav2 -ab 128k -ac 2 -ar 44100 -vol 256"
aac="-acodec aac -ab 128k -ac 2 -ar 44100 -vol 256"
# name | extension | size | the converter's options (its dialect) less the size
codecs=(
"xvid (AVI)|avi|1280x720|-vcodec libxvid -vtag xvid -b 1200k -r 30 -aspect 16:9 $mp3 -f avi"
"msmpeg4 (AVI)|avi|1280x720|-vcodec msmpeg4 -vtag MP43 -b 1200k -r 30 -aspect 16:9 $mp3 -f avi"
"wmv1 (WMV)|wmv|1280x720|-vcodec wmv1 -b 1200k -r 30 -aspect 16:9 $wma -f asf"
"wmv2 (WMV)|wmv|1280x720|-vcodec wmv2 -b 1200k -r 30 -aspect 16:9 $wma -f asf"
"flv (FLV)|flv|1280x720|-vcodec flv -b 1200k -r 30 -aspect 16:9 $mp3 -f flv"
"svq1 (MOV)|mov|640x360|-vcodec svq1 -b 1200k -r 30 -aspect 16:9 $aac -f mov"
"h263 (MOV)|mov|704x576|-vcodec h263 -b 1200k -r 30 -aspect 16:9 $aac -f mov"
)

# Runs a command, its output to /dev/null and its errors to $work/err;
# prints "wall cpu" in seconds, CPU time being user + system of it and its
# children.
TIMEFORMAT='%R %U %S'
timed() {
    local w u s
    read -r w u s < <({ time "$@" >/dev/null 2>"$work/err" </dev/null; } 2>&1 | tail -n 1)
    echo "$w $(echo "$u + $s" | bc -l)"
}
smaller() { if (($(echo "$1 < $2" | bc -l))); then echo "$1"; else echo "$2"; fi; }
ratio() { echo "$1 / $2" | bc -l; }
parted() { grep -q 'note: the video is encoded in' "$work/err"; }

# "packets bytes" of a file's video stream.
videoStream() {
    ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "file:$1" |
        awk -F, '{ n++; s += $1 } END { print n + 0, s + 0 }'
}

# "dB-A dB-B": PSNR-Y of A and of B against the source scaled to SIZE, frame
# i against frame i whatever the containers' time stamps say; one decode of
# the source serves both.
psnrPair() {
    local a=$1 b=$2 size=$3 log
    log=$(ffmpeg -hide_banner -nostats -i "file:$a" -i "file:$b" -i "file:$src" -lavfi \
        "[2:v]scale=${size/x/:},settb=1/1000,setpts=N,split[r1][r2];
         [0:v]settb=1/1000,setpts=N[a];[1:v]settb=1/1000,setpts=N[b];
         [a][r1]psnr@a=shortest=1;[b][r2]psnr@b=shortest=1" -f null - 2>&1)
    echo "$(grep -o 'psnr@a @ [^]]*] PSNR y:[0-9.inf]*' <<<"$log" | tail -1 | sed 's/.*y://')" \
        "$(grep -o 'psnr@b @ [^]]*] PSNR y:[0-9.inf]*' <<<"$log" | tail -1 | sed 's/.*y://')"
}

# The probe on the machine as it is, before any encoder of ours runs.
probeStart "$work/idle.lat"
sleep 10
probeStop

notes=()
: >"$work/busy.lat"
printf '%-14s %7s %6s %6s %6s %6s %6s %7s %6s %-11s %9s\n' codec 1core all/1 all/1 all/ \
    cut/1 cut/1 "dB" size frames "wake ms"
printf '%-14s %7s %6s %6s %6s %6s %6s %7s %6s %-11s %9s\n' "" s wall cpu piece wall cpu cut-1 \
    cut/1 cut/1 p99/max
for entry in "${codecs[@]}"; do
    IFS='|' read -r name ext size options <<<"$entry"
    [[ $name =~ $only ]] || continue
    # shellcheck disable=SC2206
    line=(-i "$src" -s "$size" $options)
    all="$work/all.$ext" one="$work/one.$ext" cut="$work/cut.$ext" piece="$work/piece.$ext"
    best=(999999 999999 999999 999999 999999 999999 999999) # wall, cpu: all, one, cut; piece
    : >"$work/codec.lat"
    for ((r = 0; r < rounds; r++)); do
        # Rounds take the three in turn so that drifts of the machine's load
        # hit them alike.
        probeStart "$work/codec.lat"
        read -r w c < <(timed "$ave" "$token" "${line[@]}" -y "$all")
        probeStop
        parted || notes+=("$name: all cores did not split")
        best[0]=$(smaller "${best[0]}" "$w") best[1]=$(smaller "${best[1]}" "$c")
        read -r w c < <(timed taskset -c 0 env QUORVEL_ENCODERS=1 "$ave" "$token" "${line[@]}" -y "$one")
        parted && notes+=("$name: one piece was split")
        best[2]=$(smaller "${best[2]}" "$w") best[3]=$(smaller "${best[3]}" "$c")
        read -r w c < <(timed taskset -c 0 env QUORVEL_ENCODERS=2 "$ave" "$token" "${line[@]}" -y "$cut")
        parted || notes+=("$name: QUORVEL_ENCODERS=2 did not split")
        best[4]=$(smaller "${best[4]}" "$w") best[5]=$(smaller "${best[5]}" "$c")
        read -r w c < <(timed env QUORVEL_ENCODERS=1 "$ave" "$token" "${line[@]}" -y "$piece")
        best[6]=$(smaller "${best[6]}" "$w")
    done
    for f in "$all" "$one" "$cut"; do
        [ -s "$f" ] || { echo "$name: no output $f" >&2; tail -n 5 "$work/err" >&2; exit 1; }
    done
    cmp -s "$all" "$cut" ||
        notes+=("$name: the split files with two cores and with one differ (threads in the encoder?)")
    read -r cutFrames cutBytes < <(videoStream "$all")
    read -r oneFrames oneBytes < <(videoStream "$one")
    read -r dbCut dbOne < <(psnrPair "$all" "$one" "$size")
    read -r p99 max < <(lateness "$work/codec.lat")
    cat "$work/codec.lat" >>"$work/busy.lat"
    printf '%-14s %7.1f %6.3f %6.3f %6.3f %6.3f %6.3f %+7.2f %6.3f %-11s %9s\n' "$name" \
        "${best[2]}" "$(ratio "${best[0]}" "${best[2]}")" "$(ratio "${best[1]}" "${best[3]}")" \
        "$(ratio "${best[0]}" "${best[6]}")" \
        "$(ratio "${best[4]}" "${best[2]}")" "$(ratio "${best[5]}" "${best[3]}")" \
        "$(echo "$dbCut - $dbOne" | bc -l)" "$(ratio "$cutBytes" "$oneBytes")" \
        "$cutFrames/$oneFrames" "$p99/$max"
    rm -f "$all" "$one" "$cut" "$piece"
done
printf 'goals: all/1 wall <= 0.6 on 2 cores, cut/1 wall <= 1.05, dB cut-1 >= -0.1\n'
for n in "${notes[@]}"; do echo "note: $n"; done

# How late a program at the default priority wakes: the machine before our
# encoders ran, during the split conversions above, and with two plain
# ffmpeg libxvid encoders at nice 0 (what the parts would be without ave's
# lowered priority) on halves of the first 20 s.
echo
printf '%-44s %8s %8s\n' "wake-up lateness of a 10 ms sleeper" "p99 ms" "max ms"
read -r p99 max < <(lateness "$work/idle.lat")
printf '%-44s %8s %8s\n' "no encoder of ours" "$p99" "$max"
read -r p99 max < <(lateness "$work/busy.lat")
printf '%-44s %8s %8s\n' "split conversions, ave (nice 10)" "$p99" "$max"
half=$(smaller 10 "$(echo "$seconds / 2" | bc -l)")
probeStart "$work/nice0.lat"
encoders=()
for i in 0 1; do
    ffmpeg -v error -ss "$(echo "$i * $half" | bc -l)" -i "$src" -t "$half" -an -c:v libxvid \
        -b:v 1200k -y "$work/nice0-$i.avi" &
    encoders+=($!)
done
wait "${encoders[@]}"
probeStop
read -r p99 max < <(lateness "$work/nice0.lat")
printf '%-44s %8s %8s\n' "two plain ffmpeg libxvid encoders at nice 0" "$p99" "$max"
echo "(goal: the window's ping at most 50 ms)"

# A five-file batch through the engine at 1280x720: the converter's way
# before parts (one file after another, each in one piece: a copy of
# quorvel-convert beside an encoder tool that asks for one piece) against
# today's --jobs 1 (each file in parts) and --jobs 2 (two files at once,
# one piece each).
[ -n "$batchFamilies" ] || exit 0
length=$(smaller 24 "$seconds")
for i in 1 2 3 4 5; do
    ffmpeg -v error -ss "$(echo "($seconds - $length) * ($i - 1) / 4" | bc -l)" -i "$src" \
        -t "$length" -c copy -y "$work/batch$i.mp4"
done
mkdir -p "$work/before"
cp "$convert" "$work/before/quorvel-convert"
printf '#!/bin/sh\nQUORVEL_ENCODERS=1 exec %q "$@"\n' "$ave" >"$work/before/ave"
chmod +x "$work/before/ave"
batch() {
    local program=$1 family=$2 jobs=$3 out="$work/out"
    rm -rf "$out" && mkdir -p "$out"
    "$program" --family "$family" --size 1280x720 --jobs "$jobs" --output-dir "$out" \
        "$work"/batch?.mp4 || return 1
    [ "$(find "$out" -type f | wc -l)" -eq 5 ] || { echo "batch made no 5 files" >&2; return 1; }
}
echo
printf '%-26s %9s %9s %9s %8s %8s %8s %8s\n' "5 files of ${length%.*} s, 1280x720" "before s" \
    "jobs1 s" "jobs2 s" "j1/bef" "j1/bef" "j2/bef" "j2/bef"
printf '%-26s %9s %9s %9s %8s %8s %8s %8s\n' "" "" "" "" wall cpu wall cpu
for family in $batchFamilies; do
    best=(999999 999999 999999 999999 999999 999999) # wall, cpu: before, jobs 1, jobs 2
    for ((r = 0; r < rounds; r++)); do
        read -r w c < <(timed batch "$work/before/quorvel-convert" "$family" 1)
        best[0]=$(smaller "${best[0]}" "$w") best[1]=$(smaller "${best[1]}" "$c")
        read -r w c < <(timed batch "$convert" "$family" 1)
        best[2]=$(smaller "${best[2]}" "$w") best[3]=$(smaller "${best[3]}" "$c")
        read -r w c < <(timed batch "$convert" "$family" 2)
        best[4]=$(smaller "${best[4]}" "$w") best[5]=$(smaller "${best[5]}" "$c")
    done
    printf '%-26s %9.1f %9.1f %9.1f %8.3f %8.3f %8.3f %8.3f\n' "$family (family defaults)" \
        "${best[0]}" "${best[2]}" "${best[4]}" "$(ratio "${best[2]}" "${best[0]}")" \
        "$(ratio "${best[3]}" "${best[1]}")" "$(ratio "${best[4]}" "${best[0]}")" \
        "$(ratio "${best[5]}" "${best[1]}")"
done
printf 'cores: %d; load average now: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
