#!/usr/bin/env bash
# What checking a result costs against the conversion it checks, per family:
# quorvel-convert's whole run on a 60 s 720p clip (the check included), and
# the check's own ffmpeg run (one decode of the output; the input's length
# and streams come from the header the encoder tool reads anyway) timed
# alone on the same files. The ratio is check / conversion,
# the conversion being the whole run less the check. Rounds alternate so that
# drifts of the machine's load hit both sides alike.
#
#   bench/check.sh [program-folder] [rounds] [families]
#
# program-folder defaults to build/bin, rounds to 2, families to all five.
set -euo pipefail

folder=${1:-build/bin}
rounds=${2:-2}
families=${3:-"avi mpeg wmv mov swf"}
convert="$folder/quorvel-convert"
[ -x "$convert" ] || { echo "no quorvel-convert in $folder" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.mp4"
ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=30:d=60 -f lavfi -i sine=f=440:d=60 \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 128k -y "$clip"

# The same runs the encoder tool makes after ffmpeg ends.
check() {
    ffmpeg -nostdin -hide_banner -loglevel level+info -i "file:$1" -map '0:v?' -map '0:a?' \
        -f null - 2>/dev/null
}

# Wall time is what a user waits; CPU time (user + system, children included)
# is printed too because other load on the machine disturbs it far less.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null </dev/null 2>&1; } 2>&1 | tail -n 1; }
add() { echo "$1 + $2" | bc -l; }

printf '%-8s %13s %9s %8s %13s %9s %8s\n' "family" "conversion s" "check s" "ratio" \
    "conversion cpu" "check cpu" "ratio"
worst=0
for family in $families; do
    wholeWall=0 wholeCpu=0 checkWall=0 checkCpu=0
    out="$work/$family"
    for ((i = 0; i < rounds; i++)); do
        rm -rf "$out" && mkdir -p "$out"
        read -r wall user system < <(timed "$convert" --family "$family" --output-dir "$out" "$clip")
        wholeWall=$(add "$wholeWall" "$wall")
        wholeCpu=$(add "$wholeCpu" "$user + $system")
        result=$(find "$out" -type f | head -n 1)
        [ -s "$result" ] || { echo "$family: no output" >&2; exit 1; }
        read -r wall user system < <(timed check "$result")
        checkWall=$(add "$checkWall" "$wall")
        checkCpu=$(add "$checkCpu" "$user + $system")
    done
    # The whole run includes the check; the conversion is the rest.
    ratio=$(echo "$checkWall / ($wholeWall - $checkWall)" | bc -l)
    cpuRatio=$(echo "$checkCpu / ($wholeCpu - $checkCpu)" | bc -l)
    (($(echo "$ratio > $worst" | bc -l))) && worst=$ratio
    printf '%-8s %13.2f %9.2f %8.3f %13.2f %9.2f %8.3f\n' "$family" \
        "$(echo "($wholeWall - $checkWall) / $rounds" | bc -l)" "$(echo "$checkWall / $rounds" | bc -l)" \
        "$ratio" "$(echo "($wholeCpu - $checkCpu) / $rounds" | bc -l)" \
        "$(echo "$checkCpu / $rounds" | bc -l)" "$cpuRatio"
done
printf 'worst wall ratio %.3f (goal: at most 0.1)\n' "$worst"
