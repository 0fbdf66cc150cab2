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

# name | output extension | ave options (the converter's dialect) | the ffmpeg options ave turns them into
cases=(
"AVI xvid/mp3 320x240|avi|-vcodec  libxvid -vtag xvid  -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec  libmp3lame  -ab 128k  -ac 2 -ar 44100 -vol 256 -scodec copy|-sn -dn -c:v libxvid -tag:v xvid -b:v 1150k -s 320x240 -r 24000/1001 -aspect 4:3 -fps_mode cfr -c:a libmp3lame -b:a 128k -ac 2 -ar 44100 -af aresample=async=24"
"DVD ntsc 720x480|mpg|-target ntsc-dvd -b 6000k -r 29.97 -s 720x480 -aspect 4:3 -acodec ac3 -ab 128k -ac 2 -ar 48000 -mbd 2 -qmin 2   -scodec copy  -vol 256|-target ntsc-dvd -sn -dn -c:v mpeg2video -b:v 6000k -s 720x480 -r 30000/1001 -aspect 4:3 -mbd 2 -qmin 2 -fps_mode cfr -c:a ac3 -b:a 128k -ac 2 -ar 48000 -af aresample=async=24"
)

printf '%-24s %10s %10s %8s\n' "conversion" "ave s" "ffmpeg s" "ratio"
for entry in "${cases[@]}"; do
    IFS='|' read -r name extension aveOptions ffmpegOptions <<<"$entry"
    aveTotal=0 directTotal=0
    for ((i = 0; i < rounds; i++)); do
        t0=$(now)
        # shellcheck disable=SC2086
        "$ave" "$token" -async 24 -vsync 24 -i "$clip" $aveOptions -y "$work/ave.$extension" >/dev/null </dev/null
        t1=$(now)
        # shellcheck disable=SC2086
        ffmpeg -hide_banner -nostats -loglevel error -y -i "file:$clip" $ffmpegOptions "file:$work/direct.$extension" </dev/null
        t2=$(now)
        aveTotal=$(echo "$aveTotal + $t1 - $t0" | bc -l)
        directTotal=$(echo "$directTotal + $t2 - $t1" | bc -l)
    done
    printf '%-24s %10.3f %10.3f %8.4f\n' "$name" "$(echo "$aveTotal / $rounds" | bc -l)" \
        "$(echo "$directTotal / $rounds" | bc -l)" "$(echo "$aveTotal / $directTotal" | bc -l)"
done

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
printf '%-24s %10.4f %10.4f %8.4f\n' "probe (ave -info/ffprobe)" \
    "$(echo "$infoTotal / $probes" | bc -l)" "$(echo "$probeTotal / $probes" | bc -l)" \
    "$(echo "$infoTotal / $probeTotal" | bc -l)"
