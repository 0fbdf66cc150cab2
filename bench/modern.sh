#!/usr/bin/env bash
# The MP4/WebM family at "Auto" against HandBrakeCLI's matching presets on the
# same 1080p camera-like clip, in one run:
#   h264  Fast 1080p30
#   hevc  Fast 2160p60 4K HEVC (the clip stays 1080p)
#   av1   Fast 2160p60 4K AV1 (the same)
# HandBrake 1.6 has no VP9 preset; vp9 is printed without a yardstick.
#
#   bench/modern.sh [program-folder] [seconds]
#
# program-folder defaults to build/bin, seconds (default 4) is the clip's
# length. Needs HandBrakeCLI (Debian: handbrake-cli).
#
# Columns, per codec: bits our Auto needs for HandBrake's PSNR-Y, and for its
# SSIM-Y, against HandBrake's bits (interpolated in log bit rate on a ladder
# of our encoder's quality around Auto: the Auto rung is quorvel-convert's
# own file, the others the same settings a step finer and coarser); encode
# wall time of quorvel-convert at Auto against HandBrakeCLI. Goals: bits at
# most 1.0, time at most 1.1.
set -euo pipefail

folder=${1:-build/bin}
seconds=${2:-4}
convert="$folder/quorvel-convert"
[ -x "$convert" ] || { echo "no quorvel-convert in $folder" >&2; exit 1; }
command -v HandBrakeCLI >/dev/null || { echo "HandBrakeCLI is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fixed camera on a street, as bench/quality.sh makes it, at 1920x1080 and
# 30 frames/s, lossless, with a tone.
ffmpeg -v error -f lavfi -i "mandelbrot=s=3840x2160:start_scale=0.02:end_scale=0.02:end_pts=1" \
    -frames:v 1 -y "$work/street.png"
ffmpeg -v error -loop 1 -framerate 30 -i "$work/street.png" -f lavfi -i "testsrc2=s=576x324:r=30" \
    -f lavfi -i "sine=f=440:d=$seconds" -filter_complex \
    "[0:v]crop=1920:1080:x='300+t*36':y='240+t*15',gblur=sigma=0.6[scene];
     [scene][1:v]overlay=x='-576+t*180':y=420,noise=alls=2:allf=t,format=yuv420p[v]" \
    -map '[v]' -map 2:a -t "$seconds" -c:v ffv1 -c:a pcm_s16le -y "$work/camera.mkv"

TIMEFORMAT='%R'
wall() { { time "$@" >/dev/null </dev/null 2>&1; } 2>&1 | tail -n 1; }

# "kbit psnr-y ssim-y" of a file's video against the source, frame by frame,
# in the source's 8-bit format: left to negotiate, the filters would lift the
# source to a 10-bit output's depth, where it is exact, and favour 10 bits.
measure() {
    local out=$1 bytes scores
    bytes=$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$out" |
        awk '{ s += $1 } END { print s }')
    scores=$(ffmpeg -hide_banner -nostats -i "file:$out" -i "file:$work/camera.mkv" -lavfi \
        "[0:v]format=yuv420p,settb=1/1000,setpts=N,split[a][b];[1:v]settb=1/1000,setpts=N,split[c][d];[a][c]psnr;[b][d]ssim" \
        -f null - 2>&1)
    echo "$(echo "$bytes * 8 / 1000 / $seconds" | bc -l)" \
        "$(grep -o 'PSNR y:[0-9.inf]*' <<<"$scores" | tail -1 | cut -d: -f2)" \
        "$(grep -o 'SSIM Y:[0-9.]*' <<<"$scores" | tail -1 | cut -d: -f2)"
}

# Bits at a target score, from "kbit score" lines: linear in log bit rate
# between the two nearest rungs, extended past the ends from the last two.
bitsAt() {
    local target=$1
    sort -k2 -g | awk -v t="$target" '
        { k[NR] = log($1); q[NR] = $2 }
        END {
            i = 2
            while (i < NR && q[i] < t) i++
            slope = (k[i] - k[i-1]) / (q[i] - q[i-1])
            print exp(k[i-1] + (t - q[i-1]) * slope)
        }'
}

# codec | HandBrake preset | ffmpeg's options for our Auto with the quality
# as {Q} (as the encoder tool writes them) | our Auto quality | ladder step
codecs=(
"h264|Fast 1080p30|-c:v libx264 -preset fast -crf {Q} -pix_fmt yuv420p|22|4"
"hevc|Fast 2160p60 4K HEVC|-c:v libx265 -preset fast -crf {Q} -pix_fmt yuv420p -x265-params log-level=error|24|4"
"av1|Fast 2160p60 4K AV1|-c:v libsvtav1 -preset 8 -crf {Q} -pix_fmt yuv420p|32|6"
"vp9||-c:v libvpx-vp9 -crf {Q} -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -pix_fmt yuv420p|32|6"
)

printf '%-6s %10s %10s %10s %10s %10s %10s %8s %8s\n' codec "HB kbit" "HB PSNR" "our kbit" \
    "our PSNR" "bits@PSNR" "bits@SSIM" "HB s" "time"
for entry in "${codecs[@]}"; do
    IFS='|' read -r codec preset options auto step <<<"$entry"
    out="$work/$codec"
    rm -rf "$out" && mkdir -p "$out"
    ours=$(wall "$convert" --family mp4 --video "$codec" --output-dir "$out" "$work/camera.mkv")
    file=$(find "$out" -type f | head -n 1)
    read -r kbit psnr ssim < <(measure "$file")
    ladder="$kbit $psnr $ssim"
    for q in $((auto - step)) $((auto + step)); do
        # shellcheck disable=SC2086
        ffmpeg -v error -i "$work/camera.mkv" -an ${options//\{Q\}/$q} -y "$work/rung.mp4"
        ladder+=$'\n'"$(measure "$work/rung.mp4")"
    done
    if [ -z "$preset" ]; then
        printf '%-6s %10s %10s %10.0f %10.2f %10s %10s %8s %8s\n' "$codec" - - "$kbit" "$psnr" - - - -
        continue
    fi
    # The clip's sensor noise looks combed to HandBrake, whose presets would
    # then blend every frame: a filter, not the encoder, would be measured.
    hbTime=$(wall HandBrakeCLI -i "$work/camera.mkv" -o "$work/hb.mp4" -Z "$preset" \
        --no-comb-detect --no-decomb)
    read -r hbKbit hbPsnr hbSsim < <(measure "$work/hb.mp4")
    atPsnr=$(awk '{ print $1, $2 }' <<<"$ladder" | bitsAt "$hbPsnr")
    atSsim=$(awk '{ print $1, $3 }' <<<"$ladder" | bitsAt "$hbSsim")
    printf '%-6s %10.0f %10.2f %10.0f %10.2f %10.3f %10.3f %8.1f %8.3f\n' "$codec" "$hbKbit" \
        "$hbPsnr" "$kbit" "$psnr" "$(echo "$atPsnr / $hbKbit" | bc -l)" \
        "$(echo "$atSsim / $hbKbit" | bc -l)" "$hbTime" "$(echo "$ours / $hbTime" | bc -l)"
done
