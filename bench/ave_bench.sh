#!/usr/bin/env bash
# Wall time of conversions through ave against the same conversions run by
# ffmpeg directly, and of ave's information probe against ffprobe. Runs
# alternate so that drifts of the machine's load hit both sides alike.
#
#   bench/ave_bench.sh [program-folder] [rounds]
#
# program-folder defaults to build/bin, rounds to 5.
set -euo pipefail

folder=${1:-build/bin}
rounds=${2:-5}
ave="$folder/ave"
token=uxozazh-ujeq-esowrzehrpkiap
[ -x "$ave" ] || { echo "no ave in $folder" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.avi"
ffmpeg -v error -f lavfi -i testsrc2=s=640x480:r=25:d=30 -f lavfi -i sine=f=440:d=30 \
    -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 128k -y "$clip"

now() { echo "$EPOCHREALTIME"; }

# The threads ave gives the encoders that use them (here MPEG-2): one per
# core, at most 8.
threads=$(nproc)
((threads > 8)) && threads=8
# name | output extension | ave options (the converter's dialect) | the ffmpeg options ave turns them into
cases=(
"AVI xvid/mp3 320x240|avi|-vcodec  libxvid -vtag xvid  -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec  libmp3lame  -ab 128k  -ac 2 -ar 44100 -vol 256 -scodec copy|-sn -dn -c:v libxvid -tag:v xvid -b:v 1150k -s 320x240 -r 24000/1001 -aspect 4:3 -g 240 -trellis 1 -fps_mode cfr -c:a libmp3lame -b:a 128k -ac 2 -ar 44100 -af aresample=async=24"
"DVD ntsc 720x480|mpg|-target ntsc-dvd -b 6000k -r 29.97 -s 720x480 -aspect 4:3 -acodec ac3 -ab 128k -ac 2 -ar 48000 -mbd 2 -qmin 2   -scodec copy  -vol 256|-target ntsc-dvd -sn -dn -c:v mpeg2video -b:v 6000k -s 720x480 -r 30000/1001 -aspect 4:3 -mbd 2 -qmin 2 -threads $threads -fps_mode cfr -c:a ac3 -b:a 128k -ac 2 -ar 48000 -af aresample=async=24"
)

# Wall time is what the goal is about; CPU time (user + system, children
# included) is printed too because it is far less disturbed by other load.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null </dev/null 2>&1; } 2>&1 | tail -n 1; }

printf '%-24s %9s %9s %8s %9s\n' "conversion" "ave s" "ffmpeg s" "wall" "cpu"
for entry in "${cases[@]}"; do
    IFS='|' read -r name extension aveOptions ffmpegOptions <<<"$entry"
    aveWall=0 aveCpu=0 directWall=0 directCpu=0
    for ((i = 0; i < rounds; i++)); do
        # shellcheck disable=SC2086
        read -r wall user system < <(timed "$ave" "$token" -async 24 -vsync 24 -i "$clip" \
            $aveOptions -y "$work/ave.$extension")
        aveWall=$(echo "$aveWall + $wall" | bc -l)
        aveCpu=$(echo "$aveCpu + $user + $system" | bc -l)
        # shellcheck disable=SC2086
        read -r wall user system < <(timed ffmpeg -hide_banner -nostats -loglevel error -y \
            -i "file:$clip" $ffmpegOptions "file:$work/direct.$extension")
        directWall=$(echo "$directWall + $wall" | bc -l)
        directCpu=$(echo "$directCpu + $user + $system" | bc -l)
    done
    [ -s "$work/ave.$extension" ] && [ -s "$work/direct.$extension" ] ||
        { echo "$name: a conversion failed" >&2; exit 1; }
    printf '%-24s %9.3f %9.3f %8.4f %9.4f\n' "$name" "$(echo "$aveWall / $rounds" | bc -l)" \
        "$(echo "$directWall / $rounds" | bc -l)" "$(echo "$aveWall / $directWall" | bc -l)" \
        "$(echo "$aveCpu / $directCpu" | bc -l)"
done

# What ave adds to every conversion, in milliseconds: a conversion of a few
# frames is nearly all start-up, so the difference is ave's share.
tiny="$work/tiny.avi"
ffmpeg -v error -f lavfi -i testsrc=s=160x120:r=25:d=0.2 -c:v mpeg4 -y "$tiny"
small=$((rounds * 10))
aveWall=0 directWall=0
for ((i = 0; i < small; i++)); do
    read -r wall _ < <(timed "$ave" "$token" -i "$tiny" -vcodec mpeg4 -y "$work/tiny-ave.avi")
    aveWall=$(echo "$aveWall + $wall" | bc -l)
    read -r wall _ < <(timed ffmpeg -hide_banner -nostats -loglevel error -y -i "file:$tiny" \
        -sn -dn -c:v mpeg4 -fps_mode cfr "file:$work/tiny-direct.avi")
    directWall=$(echo "$directWall + $wall" | bc -l)
done
printf '%-24s %9.4f %9.4f %8.4f   (ave adds %.1f ms a run)\n' "0.2 s clip" \
    "$(echo "$aveWall / $small" | bc -l)" "$(echo "$directWall / $small" | bc -l)" \
    "$(echo "$aveWall / $directWall" | bc -l)" "$(echo "($aveWall - $directWall) * 1000 / $small" | bc -l)"

probes=$((rounds * 10))
infoTotal=0 probeTotal=0
for ((i = 0; i < probes; i++)); do
    t0=$(now)
    "$ave" "$token" -info "$clip" >/dev/null
    t1=$(now)
    ffprobe -v error -select_streams v:0 -show_entries format=duration:stream=width,height \
        -of csv=p=0 "$clip" >/dev/null
    t2=$(now)
    infoTotal=$(echo "$infoTotal + $t1 - $t0" | bc -l)
    probeTotal=$(echo "$probeTotal + $t2 - $t1" | bc -l)
done
printf '%-24s %9.4f %9.4f %8.4f\n' "probe (-info/ffprobe)" \
    "$(echo "$infoTotal / $probes" | bc -l)" "$(echo "$probeTotal / $probes" | bc -l)" \
    "$(echo "$infoTotal / $probeTotal" | bc -l)"
