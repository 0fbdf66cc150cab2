#!/usr/bin/env bash
# Quality per bit of the encoder tool, two builds of it side by side: for each
# family's codec on four kinds of clip (camera, zooming fractal, film, screen
# recording), a ladder of three bit rates through each ave, and the same
# encoder through ffmpeg at its best single-pass settings as the yardstick.
# Quality is PSNR-Y (and SSIM) of every output frame against the same frame of
# a lossless source.
#
#   bench/quality.sh OLD-AVE NEW-AVE [seconds [codec-pattern]]
#
# e.g. build the commit to compare against into another folder and give its
# bin/ave as OLD-AVE. seconds (default 6) is the length of each clip;
# codec-pattern (an extended regular expression, default every codec) picks
# the codecs by name, e.g. 'xvid'.
#
# Columns, per codec and clip (ratios only; "bits" means the bits needed for
# the same PSNR, interpolated on the ladder in log bit rate, averaged over
# the ladder's points):
#   new/old bits   bits the new ave needs against the old one
#   old/best       bits the old ave needs against the best settings
#   new/best       the same for the new ave
#   new/old time   encode wall time, new against old (whole ladder, each
#                  rung's quickest of three runs)
#   new/old cpu    encode CPU time (user + system), new against old, the same
#   dB new-old     PSNR-Y gained at the middle rung, SSIM the same
#
# A second part times each codec on a longer, larger camera clip, where the
# encoder's own work decides the time. A third times a 5-file AVI batch as
# the converter runs it (one file after another, the family's default line)
# with each ave, and prints the wall-time ratio and the CPU use of one
# encoder process (100 % = one core).
#
# Encoders that run on one thread whatever they are told: libxvid (ffmpeg
# opens it single-threaded: -threads 2 measured 99 % CPU, the same as
# -threads 1), msmpeg4 (all versions), wmv1, wmv2 and flv1 (Sorenson). mpeg4,
# mpeg1video and mpeg2video work in slices; libx264 picks its threads itself.
# The converter converts one file after another, so a batch of libxvid files
# keeps about one core busy: decoding the source is the only other work
# ffmpeg spreads over threads.
#
# The machine this runs on may be shared: wall times then swing by tens of
# per cent; CPU times much less.
set -euo pipefail

oldAve=${1:?usage: quality.sh OLD-AVE NEW-AVE [seconds]}
newAve=${2:?usage: quality.sh OLD-AVE NEW-AVE [seconds]}
seconds=${3:-6}
only=${4:-.}
token=uxozazh-ujeq-esowrzehrpkiap
for a in "$oldAve" "$newAve"; do [ -x "$a" ] || { echo "not an executable: $a" >&2; exit 1; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lossless sources, 320x240 at 25 frames/s (the family's default size), and
# the share of each codec's bit-rate ladder that suits them: a screen
# recording needs far fewer bits than a noisy camera, and the camera ladders
# take in the family default of 1150 kbit/s, where rate control is not yet
# held back by the coarsest quantiser.
#   camera  a fixed camera on a street: a detailed scene panning slowly, an
#           object crossing it, soft optics and light sensor noise
#   zoom    the hard case: a fractal zooming in, so that every pixel moves
#           every frame, under heavy noise; long key-frame intervals gain
#           least here
#   film    moving graphics, softened, with film grain
#   screen  a screen recording: sharp, flat, little motion
declare -A clips=(
    [zoom]="mandelbrot=s=320x240:r=25,noise=alls=4:allf=t+u"
    [film]="testsrc2=s=320x240:r=25,gblur=sigma=0.8,noise=alls=2:allf=t"
    [screen]="testsrc=s=320x240:r=25"
)
declare -A ladderShare=([camera]=2 [zoom]=2 [film]=1 [screen]=0.2)
clipOrder=(camera zoom film screen)
for c in "${!clips[@]}"; do
    ffmpeg -v error -f lavfi -i "${clips[$c]},format=yuv420p" -t "$seconds" -c:v ffv1 \
        -y "$work/$c.mkv"
done
# cameraClip SCALE SECONDS OUT: the camera scene at SCALE times 320x240, with
# its detail, pan and crossing object scaled alike.
cameraClip() {
    local k=$1 length=$2 out=$3
    ffmpeg -v error -f lavfi \
        -i "mandelbrot=s=$((960 * k))x$((720 * k)):start_scale=0.02:end_scale=0.02:end_pts=1" \
        -frames:v 1 -y "$work/street.png"
    ffmpeg -v error -loop 1 -framerate 25 -i "$work/street.png" -f lavfi \
        -i "testsrc2=s=$((96 * k))x$((72 * k)):r=25" -filter_complex \
        "[0:v]crop=$((320 * k)):$((240 * k)):x='$((100 * k))+t*$((12 * k))':y='$((80 * k))+t*$((5 * k))',gblur=sigma=0.6[scene];
            [scene][1:v]overlay=x='-$((96 * k))+t*$((60 * k))':y=$((140 * k)),noise=alls=2:allf=t,format=yuv420p" \
        -t "$length" -c:v ffv1 -y "$out"
}
cameraClip 1 "$seconds" "$work/camera.mkv"

# ffmpeg never asks libxvid for the pictures it holds back for B-frames;
# copies of the last one push them out, so that the yardstick is measured on
# every frame (the stamps of the packets are set right in AVI only, which
# measure() does not look at).
xvidFlush="-vf tpad=stop=2:stop_mode=clone"
# name | extension | the converter's video options (its dialect) | ffmpeg's best
# single-pass options for the same encoder | bit-rate ladder, kbit/s
codecs=(
"xvid (AVI)|avi|-vcodec  libxvid -vtag xvid |-c:v libxvid -tag:v xvid -g 300 -bf 2 -me_quality 6 -mbd rd -trellis 1 -flags +mv4 $xvidFlush -bsf:v setts=ts=STARTPTS+N|150 300 600"
"divx (AVI)|avi|-vcodec  mpeg4 -vtag divx |-c:v mpeg4 -tag:v divx -g 250 -mbd rd -trellis 1 -flags +mv4+aic -cmp 2 -subcmp 2 -mpv_flags +mv0 -last_pred 2|150 300 600"
"msmpeg4 (AVI)|avi|-vcodec msmpeg4 -vtag MP43 |-c:v msmpeg4 -tag:v MP43 -g 250 -mbd rd -cmp 2 -subcmp 2 -mpv_flags +mv0|150 300 600"
"wmv2 (WMV)|wmv|-vcodec wmv2|-c:v wmv2 -g 250 -mbd rd -cmp 2 -subcmp 2 -mpv_flags +mv0|150 300 600"
"xvid (MOV)|mov|-vcodec  libxvid |-c:v libxvid -g 300 -bf 2 -me_quality 6 -mbd rd -trellis 1 -flags +mv4 $xvidFlush|150 300 600"
"h264 (MOV)|mov|-vcodec  libx264 |-c:v libx264 -preset veryslow|100 200 400"
"mpeg2video (MPEG)|mpg|-vcodec mpeg2video -mbd 2 -qmin 2|-c:v mpeg2video -g 250 -bf 2 -mbd rd -trellis 1 -cmp 2 -subcmp 2 -qmin 2|200 400 800"
"flv (FLV)|flv|-vcodec flv|-c:v flv -g 250 -mbd rd -cmp 2 -subcmp 2 -mpv_flags +mv0|150 300 600"
"swf (SWF)|swf|-g 0  -f swf|-c:v flv -g 0 -mbd rd -cmp 2 -subcmp 2|300 600 1200"
)

TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null </dev/null 2>&1; } 2>&1 | tail -n 1; }

# Prints "kbit/s psnr-y ssim-y" of an output against its source, frame i
# against frame i whatever the containers' time stamps say.
measure() {
    local out=$1 src=$2 bytes kbit scores
    bytes=$(stat -c %s "$out")
    kbit=$(echo "$bytes * 8 / 1000 / $seconds" | bc -l)
    scores=$(ffmpeg -hide_banner -nostats -i "file:$out" -i "file:$src" -lavfi \
        "[0:v]settb=1/1000,setpts=N,split[a][b];[1:v]settb=1/1000,setpts=N,split[c][d];[a][c]psnr;[b][d]ssim" \
        -f null - 2>&1)
    echo "$kbit $(grep -o 'PSNR y:[0-9.inf]*' <<<"$scores" | tail -1 | cut -d: -f2)" \
        "$(grep -o 'SSIM Y:[0-9.]*' <<<"$scores" | tail -1 | cut -d: -f2)"
}

# Encodes the ladder with one ave; prints one "kbit psnr ssim" line per rung,
# then "time wall cpu". Each rung is encoded timingRuns times and its
# quickest run counts: one encode takes a fraction of a second, and the
# first of a series or a busy moment of the machine would otherwise decide.
timingRuns=3
ladderAve() {
    local ave=$1 src=$2 ext=$3 options=$4 ladder=$5 wall=0 cpu=0 k w u s run bestW bestC
    for k in $ladder; do
        bestW='' bestC=''
        for ((run = 0; run < timingRuns; run++)); do
            # shellcheck disable=SC2086
            read -r w u s < <(timed "$ave" "$token" -async 24 -vsync 24 -i "$src" $options \
                -b "${k}k" -s 320x240 -r 25.00 -aspect 4:3 -scodec copy -y "$work/o.$ext")
            [ -s "$work/o.$ext" ] || { echo "$ave failed: $options" >&2; exit 1; }
            if [ -z "$bestW" ] || (($(echo "$w < $bestW" | bc -l))); then bestW=$w; fi
            if [ -z "$bestC" ] || (($(echo "$u + $s < $bestC" | bc -l))); then
                bestC=$(echo "$u + $s" | bc -l)
            fi
        done
        wall=$(echo "$wall + $bestW" | bc -l)
        cpu=$(echo "$cpu + $bestC" | bc -l)
        measure "$work/o.$ext" "$src"
        rm -f "$work/o.$ext"
    done
    echo "time $wall $cpu"
}

ladderBest() {
    local src=$1 ext=$2 options=$3 ladder=$4 k
    for k in $ladder; do
        # shellcheck disable=SC2086
        ffmpeg -v error -i "file:$src" $options -b:v "${k}k" -r 25 -an -y "file:$work/b.$ext"
        measure "$work/b.$ext" "$src"
        rm -f "$work/b.$ext"
    done
}

# bitsRatio A B: the mean, over the rungs of A, of A's bit rate against the
# bit rate B needs for the same PSNR (B's curve in log bit rate, extended
# along its end segments by at most 1 dB; rungs of B within 0.05 dB of each
# other count as one, as do rungs of A beyond B's reach).
bitsRatio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        na = split(a, A, ";"); n0 = split(b, B, ";")
        for (i = 1; i <= n0; i++) { split(B[i], f, " "); r0[i] = log(f[1]); p0[i] = f[2] }
        for (i = 1; i <= n0; i++) for (j = i + 1; j <= n0; j++) if (p0[j] < p0[i]) {
            t = p0[i]; p0[i] = p0[j]; p0[j] = t; t = r0[i]; r0[i] = r0[j]; r0[j] = t }
        nb = 0
        for (i = 1; i <= n0; i++)
            if (nb == 0 || p0[i] - bp[nb] >= 0.05) { nb++; bp[nb] = p0[i]; br[nb] = r0[i] }
        if (nb < 2) { print "n/a"; exit }
        sum = 0; n = 0
        for (i = 1; i <= na; i++) {
            split(A[i], f, " "); p = f[2]
            if (p < bp[1] - 1 || p > bp[nb] + 1) continue
            k = 1; while (k < nb - 1 && p > bp[k + 1]) k++
            lb = br[k] + (p - bp[k]) * (br[k + 1] - br[k]) / (bp[k + 1] - bp[k])
            sum += log(f[1]) - lb; n++
        }
        if (n == 0) print "n/a"; else printf "%.3f", exp(sum / n)
    }'
}

joinRungs() { grep -v '^time' | paste -sd ';'; }

printf '%-18s %-7s %8s %8s %8s %8s %8s %8s %8s\n' codec clip "new/old" "old/best" "new/best" \
    "time" "cpu" "dB" "SSIM"
printf '%-18s %-7s %8s %8s %8s %8s %8s %8s %8s\n' "" "" bits bits bits new/old new/old new-old \
    new-old
for entry in "${codecs[@]}"; do
    IFS='|' read -r name ext options best ladder <<<"$entry"
    [[ $name =~ $only ]] || continue
    for c in "${clipOrder[@]}"; do
        src="$work/$c.mkv"
        rungs=$(for k in $ladder; do printf '%.0f ' "$(echo "$k * ${ladderShare[$c]}" | bc -l)"; done)
        oldOut=$(ladderAve "$oldAve" "$src" "$ext" "$options" "$rungs")
        newOut=$(ladderAve "$newAve" "$src" "$ext" "$options" "$rungs")
        bestOut=$(ladderBest "$src" "$ext" "$best" "$rungs")
        old=$(joinRungs <<<"$oldOut")
        new=$(joinRungs <<<"$newOut")
        bst=$(joinRungs <<<"$bestOut")
        read -r _ oldWall oldCpu < <(grep '^time' <<<"$oldOut")
        read -r _ newWall newCpu < <(grep '^time' <<<"$newOut")
        read -r _ oldMidP oldMidS < <(sed -n 2p <<<"$oldOut")
        read -r _ newMidP newMidS < <(sed -n 2p <<<"$newOut")
        printf '%-18s %-7s %8s %8s %8s %8.2f %8.2f %+8.2f %+8.4f\n' "$name" "$c" \
            "$(bitsRatio "$new" "$old")" "$(bitsRatio "$old" "$bst")" "$(bitsRatio "$new" "$bst")" \
            "$(echo "$newWall / $oldWall" | bc -l)" "$(echo "$newCpu / $oldCpu" | bc -l)" \
            "$(echo "$newMidP - $oldMidP" | bc -l)" "$(echo "$newMidS - $oldMidS" | bc -l)"
    done
done

# Encode time where starting the programs costs next to nothing: the camera
# scene at 640x480 for 20 s, each codec at the family default of 1150 kbit/s,
# the two builds taking turns, the quickest of three runs of each.
echo
cameraClip 2 20 "$work/camera-long.mkv"
printf '%-18s %8s %8s %8s %8s\n' "20 s at 640x480" "old s" "new s" "time" "cpu"
printf '%-18s %8s %8s %8s %8s\n' "" "" "" new/old new/old
for entry in "${codecs[@]}"; do
    IFS='|' read -r name ext options _ _ <<<"$entry"
    [ "$ext" = swf ] && continue
    [[ $name =~ $only ]] || continue
    best=(999 999 999 999) # old wall, old cpu, new wall, new cpu
    for ((run = 0; run < 3; run++)); do
        for side in 0 1; do
            ave=$oldAve
            [ "$side" = 1 ] && ave=$newAve
            # shellcheck disable=SC2086
            read -r w u s < <(timed "$ave" "$token" -async 24 -vsync 24 -i "$work/camera-long.mkv" \
                $options -b 1150k -s 640x480 -r 25.00 -aspect 4:3 -scodec copy -y "$work/t.$ext")
            c=$(echo "$u + $s" | bc -l)
            (($(echo "$w < ${best[side * 2]}" | bc -l))) && best[side * 2]=$w
            (($(echo "$c < ${best[side * 2 + 1]}" | bc -l))) && best[side * 2 + 1]=$c
        done
    done
    printf '%-18s %8.2f %8.2f %8.2f %8.2f\n' "$name" "${best[0]}" "${best[2]}" \
        "$(echo "${best[2]} / ${best[0]}" | bc -l)" "$(echo "${best[3]} / ${best[1]}" | bc -l)"
done

# A 5-file AVI batch at the family's defaults, as the converter runs it: one
# file after another. Batches alternate between the two builds so that drifts
# of the machine's load hit both alike.
echo
for i in 1 2 3 4 5; do
    ffmpeg -v error -f lavfi -i "testsrc2=s=640x480:r=25:d=$((seconds * 2))" -f lavfi \
        -i "sine=f=$((300 + i * 100)):d=$((seconds * 2))" -c:v mpeg4 -q:v 3 -c:a libmp3lame \
        -y "$work/batch$i.avi"
done
batch() {
    local ave=$1 i
    for i in 1 2 3 4 5; do
        "$ave" "$token" -async 24 -vsync 24 -i "$work/batch$i.avi" -vcodec  libxvid -vtag xvid \
            -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec  libmp3lame  -ab 128k  -ac 2 \
            -ar 44100 -vol 256 -scodec copy  -y "$work/batch$i-out.avi" || return 1
    done
}
oldWall=0 oldCpu=0 newWall=0 newCpu=0
rounds=2
for ((r = 0; r < rounds; r++)); do
    read -r w u s < <(timed batch "$oldAve")
    oldWall=$(echo "$oldWall + $w" | bc -l) oldCpu=$(echo "$oldCpu + $u + $s" | bc -l)
    read -r w u s < <(timed batch "$newAve")
    newWall=$(echo "$newWall + $w" | bc -l) newCpu=$(echo "$newCpu + $u + $s" | bc -l)
done
printf '5-file AVI batch (xvid, defaults): wall new/old %.3f   old %.2f s  new %.2f s\n' \
    "$(echo "$newWall / $oldWall" | bc -l)" "$(echo "$oldWall / $rounds" | bc -l)" \
    "$(echo "$newWall / $rounds" | bc -l)"
printf 'CPU use of one encoder process: old %.0f %%  new %.0f %%  (cores: %d; load average now: %s)\n' \
    "$(echo "$oldCpu * 100 / $oldWall" | bc -l)" "$(echo "$newCpu * 100 / $newWall" | bc -l)" \
    "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
