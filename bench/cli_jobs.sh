#!/usr/bin/env bash
# Wall time of quorvel-convert on a batch of four files with --jobs 2 against
# --jobs 1, in the same run. Rounds alternate so that drifts of the machine's
# load hit both sides alike.
#
#   bench/cli_jobs.sh [program-folder] [rounds] [family]
#
# program-folder defaults to build/bin, rounds to 3, family to avi.
set -euo pipefail

folder=${1:-build/bin}
rounds=${2:-3}
family=${3:-avi}
convert="$folder/quorvel-convert"
[ -x "$convert" ] || { echo "no quorvel-convert in $folder" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2 3 4; do
    ffmpeg -v error -f lavfi -i testsrc2=s=640x480:r=25:d=12 -f lavfi -i sine=f=440:d=12 \
        -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 128k -y "$work/clip$n.avi"
done

run() {
    local jobs=$1 out="$work/out$1"
    rm -rf "$out" && mkdir -p "$out"
    local start=$EPOCHREALTIME
    "$convert" --family "$family" --jobs "$jobs" --output-dir "$out" "$work"/clip?.avi >/dev/null
    local end=$EPOCHREALTIME
    [ "$(ls "$out" | wc -l)" -eq 4 ] || { echo "--jobs $jobs did not make 4 files" >&2; exit 1; }
    echo "$end - $start" | bc -l
}

one=0
two=0
for ((r = 0; r < rounds; r++)); do
    one=$(echo "$one + $(run 1)" | bc -l)
    two=$(echo "$two + $(run 2)" | bc -l)
done
printf 'cores: %s, family: %s, 4 files of 12 s, %s rounds\n' "$(nproc)" "$family" "$rounds"
printf -- '--jobs 1: %.2f s per batch\n' "$(echo "$one / $rounds" | bc -l)"
printf -- '--jobs 2: %.2f s per batch\n' "$(echo "$two / $rounds" | bc -l)"
printf -- 'wall-time ratio --jobs 2 / --jobs 1: %.2f\n' "$(echo "$two / $one" | bc -l)"
