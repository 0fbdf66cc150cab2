#!/usr/bin/env bash
# Builds the Debian package from the build tree given, unpacks it into a fresh
# root folder, makes that folder read-only and, with the installed files only:
# asks the converter for --version and --help without a display, validates the
# menu entries and the AppStream file, and starts the installed converter under
# Xvfb with a window manager and a clip on its command line, clicks Convert
# like a user and checks that the clip was converted into the Videos folder it
# offered, that config.ini and the trace went to the XDG folders and that
# nothing was written into the installed folders.
#
# With a drag source (a stand-in for a file manager), three files, the second
# unreadable, are also dropped on the list before Convert: the two videos are
# added and one notice names the unreadable file.
#
#   installed_package_test.sh <build folder> [<drag source program>]
set -euo pipefail

build=$(cd "$1" && pwd)
drag_source=${2:-}
work=$(mktemp -d)
xvfb_pid="" wm_pid="" app_pid="" source_pid=""
cleanup() {
  for pid in "$source_pid" "$app_pid" "$wm_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() { # check <what> <command...>
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# ---- the package ----------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/pkg/quorvel-video-converter_*_*.deb)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
depends=$(dpkg-deb -f "$deb" Depends)
check "package named <name>_<version>_<arch>.deb" \
  test "$(basename "$deb")" = "quorvel-video-converter_${version}_${arch}.deb"
check "depends on ffmpeg and xdg-utils" \
  bash -c '[[ "$1" =~ (^|, )ffmpeg(,|$) && "$1" =~ (^|, )xdg-utils(,|$) ]]' _ "$depends"
check "depends on the computed libraries" \
  bash -c '[[ "$1" == *libc6* && "$1" == *libqt6widgets6* && "$1" == *libavformat* ]]' _ "$depends"

# Debian's own checker has nothing to say (it warns when run as root, on
# standard error only).
lintian_out=$(lintian --no-tag-display-limit "$deb" 2>/dev/null) || true
check "lintian reports nothing" test -z "$lintian_out"
[ -z "$lintian_out" ] || echo "$lintian_out"
description=$(dpkg-deb -f "$deb" Description)
check "the description keeps its punctuation" bash -c '[[ "$1" != *";"* ]]' _ "$description"
check "recommends Qt's Wayland platform" \
  bash -c '[[ "$1" =~ (^|, )qt6-wayland(,|$) ]]' _ "$(dpkg-deb -f "$deb" Recommends)"

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/VideoConverterApp bin/CodecFetcher bin/quorvel-convert libexec/quorvel-video-converter/ave \
  share/quorvel-video-converter/LightBlue.smf share/quorvel-video-converter/version.ini \
  share/quorvel-video-converter/quorvelvidoeconverter.html \
  share/applications/org.quorvel.VideoConverter.desktop \
  share/applications/org.quorvel.CodecFetcher.desktop \
  share/metainfo/org.quorvel.VideoConverter.metainfo.xml \
  share/icons/hicolor/48x48/apps/org.quorvel.VideoConverter.png \
  share/icons/hicolor/256x256/apps/org.quorvel.CodecFetcher.png; do
  check "installs $f" test -s "$usr/$f"
done
check "the encoder tool is no user command" test ! -e "$usr/bin/ave"
check "desktop entries valid" desktop-file-validate "$usr"/share/applications/*.desktop
check "AppStream file valid" appstreamcli validate --no-net "$usr"/share/metainfo/*.xml
check "the converter opens files from the menu" \
  grep -qx 'Exec=VideoConverterApp %F' "$usr/share/applications/org.quorvel.VideoConverter.desktop"

# Nobody may write the installed files; root ignores write bits, so the
# programs run as an ordinary user where we can switch to one.
chmod -R a-w "$root"
chmod 755 "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
run_user() { "${as_user[@]}" "$@"; }
mkdir -p "$work/home" "$work/config" "$work/state" "$work/runtime" "$work/media"
chmod 700 "$work/runtime"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work/home" "$work/config" "$work/state" "$work/runtime"
fi
find "$root" -printf '%p %m %s %T@\n' | sort >"$work/root-before"

clean_env=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home"
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime")

out=$(run_user "${clean_env[@]}" "$usr/bin/VideoConverterApp" --version 2>&1) || true
check "--version without a display" test "$out" = "Quorvel Video Converter $version"
out=$(run_user "${clean_env[@]}" "$usr/bin/VideoConverterApp" --help 2>&1) || true
check "--help without a display" grep -q '^Usage: VideoConverterApp ' <<<"$out"

# Each manual page names every option its program's --help names.
man_options_match() { # man_options_match <program>
  local help page missing=""
  help=$(run_user "${clean_env[@]}" "$usr/bin/$1" --help 2>&1) || true
  page=$(zcat "$usr/share/man/man1/$1.1.gz" | MANWIDTH=200 man -l - 2>/dev/null) || return 1
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$page" || missing="$missing $option"
  done
  [ -z "$missing" ] || echo "$1.1 lacks:$missing"
  [ -z "$missing" ] && grep -q "$1" <<<"$page"
}
check "VideoConverterApp's manual page has its options" man_options_match VideoConverterApp
check "quorvel-convert's manual page has its options" man_options_match quorvel-convert
check "CodecFetcher has a manual page" test -s "$usr/share/man/man1/CodecFetcher.1.gz"

# ---- the installed converter at work -----------------------------------------------
clip=$work/media/clip.mp4
ffmpeg -v error -f lavfi -i testsrc=duration=3:size=160x120:rate=25 \
  -f lavfi -i sine=frequency=440:duration=3 -c:v mpeg4 -c:a aac -shortest "$clip"
for name in dropped kept_out; do
  ffmpeg -v error -f lavfi -i testsrc=duration=2:size=160x120:rate=25 \
    -f lavfi -i sine=frequency=440:duration=2 -c:v mpeg4 -c:a mp3 -shortest "$work/media/$name.avi"
done
echo "not a video at all" >"$work/media/unreadable.avi"
chmod -R a+rX "$work/media"

# The command-line converter, installed read-only, finds its encoder tool and
# writes only where it is told.
mkdir -p "$work/cliout"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$work/cliout"
cli_status=0
run_user "${clean_env[@]}" "$usr/bin/quorvel-convert" --family avi --output-dir "$work/cliout" \
  "$clip" >"$work/cli.log" 2>&1 || cli_status=$?
check "quorvel-convert answers 0 when the file converted" test "$cli_status" -eq 0
check "quorvel-convert converts from the installed program" test -s "$work/cliout/clip_xvid_mp3.avi"
cli_status=0
run_user "${clean_env[@]}" "$usr/bin/quorvel-convert" --family avi --video vp9 "$clip" \
  >/dev/null 2>&1 || cli_status=$?
check "quorvel-convert refuses bad usage with status 2" test "$cli_status" -eq 2

exec {displayfd}<> <(:)
Xvfb -nolisten tcp -screen 0 1280x1024x24 -displayfd "$displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display_number
exec {displayfd}>&-
export DISPLAY=":$display_number"
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xdotool getactivewindow >/dev/null 2>&1 && break; sleep 0.1; done

# BROWSER keeps the desktop opener from starting any browser for the output folder.
run_user "${clean_env[@]}" DISPLAY="$DISPLAY" BROWSER=true \
  "$usr/bin/VideoConverterApp" "$clip" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Quorvel Video Converter$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
check "the converter's window opens" test -n "$window"
[ -n "$window" ] || { cat "$work/app.log"; finish; }

find_window() { # find_window <title pattern>: the first visible one, after up to 10 s
  local id=""
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}

# Positions in the window from its 389 x 284 dialog units: the list at
# 4,8 (358 x 104), Convert at 366,64 (21 x 19).
xdotool windowmove --sync "$window" 0 0 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$window")"
list_x=$((WIDTH * 183 / 389))
list_y=$((HEIGHT * 60 / 284))

if [ -n "$drag_source" ]; then
  # A file manager is a window on the desktop, whatever platform the test
  # runner picked for the programs it starts.
  QT_QPA_PLATFORM=xcb "$drag_source" "$work/media/dropped.avi" "$work/media/unreadable.avi" \
    "$work/media/kept_out.avi" >"$work/drag.out" 2>"$work/drag.err" &
  source_pid=$!
  source_window=$(find_window '^qvc drag source$')
  check "the drag source opens" test -n "$source_window"
  [ -n "$source_window" ] || { cat "$work/drag.err"; finish; }
  # Wait until the clip from the command line is in, so the drop comes while
  # Add could be clicked: Convert then says nothing about an empty list.
  sleep 2
  xdotool windowmove --sync "$source_window" 1100 900 2>/dev/null || true
  xdotool mousemove --window "$source_window" 60 40 mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $((list_x + 40 * (8 - step))) $((list_y + 30 * (8 - step)))
    sleep 0.15
  done
  xdotool mouseup 1
  for _ in $(seq 50); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.2; done
  wait "$source_pid" 2>/dev/null || true
  source_pid=""
  check "the list took the drop" test "$(cat "$work/drag.out")" = copy
  notice=$(find_window '^Info$')
  check "one notice names the unreadable dropped file" test -n "$notice"
  [ -n "$notice" ] && { xdotool windowactivate --sync "$notice" key Return 2>/dev/null || true; }
  sleep 1
fi

# Convert sits at 366,64 (21 x 19) of the window's 389 x 284 dialog units.
convert_x=$((WIDTH * 3765 / 3890))
convert_y=$((HEIGHT * 735 / 2840))
videos=$work/home/Videos
output=""
for _ in $(seq 120); do
  output=$(find "$videos" -maxdepth 1 -name 'clip_*' -size +0 2>/dev/null | head -1) || true
  [ -n "$output" ] && break
  # Convert is disabled until the window has started up and the clip is in;
  # a click that came too early is answered by a notice, which goes again.
  info=$(xdotool search --onlyvisible --name '^Info$' 2>/dev/null | head -1) || true
  if [ -n "$info" ]; then
    xdotool windowactivate --sync "$info" key Return 2>/dev/null || true
  else
    xdotool mousemove --window "$window" "$convert_x" "$convert_y" click 1 2>/dev/null || true
  fi
  sleep 0.5
done
check "the clip from the command line was converted into the Videos folder" test -n "$output"
if [ -n "$drag_source" ]; then
  # The batch converts the clip, then the two dropped videos.
  for _ in $(seq 120); do
    [ -n "$(find "$videos" -maxdepth 1 -name 'kept_out_*' -size +0 2>/dev/null)" ] && break
    sleep 0.5
  done
  check "the dropped videos were converted" \
    test -n "$(find "$videos" -maxdepth 1 -name 'dropped_*' -size +0)" -a \
    -n "$(find "$videos" -maxdepth 1 -name 'kept_out_*' -size +0)"
fi

# The batch ends with " Media file has been generated."; then Enter ends the program.
output=$(find "$videos" -maxdepth 1 -name 'clip_*' -size +0 | head -1)
for _ in $(seq 120); do
  kill -0 "$app_pid" 2>/dev/null || break
  info=$(xdotool search --onlyvisible --name '^Info$' 2>/dev/null | head -1) || true
  if [ -n "$info" ]; then
    xdotool windowactivate --sync "$info" key Return 2>/dev/null || true
  elif [ -n "$output" ]; then
    xdotool windowactivate --sync "$window" key Return 2>/dev/null || true
  fi
  sleep 0.5
done
app_status=0
if kill -0 "$app_pid" 2>/dev/null; then
  app_status=timeout
else
  wait "$app_pid" || app_status=$?
  app_pid=""
fi
check "the converter ended normally" test "$app_status" = 0

if [ -n "$output" ]; then
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$output" || echo 0)
  check "the output holds the clip's frames" test "${frames:-0}" -ge 70
fi
config=$work/config/quorvel-video-converter/config.ini
check "config.ini under XDG_CONFIG_HOME" test -s "$config"
check "the Videos folder was offered and kept as output folder" \
  grep -qx "Output=$videos/" "$config"
trace=$work/state/quorvel-video-converter/trace
check "trace under XDG_STATE_HOME" test -s "$trace"
check "the trace holds the conversion and the stop line" \
  bash -c 'grep -q "libexec/quorvel-video-converter/ave" "$1" && grep -q "V3 stop" "$1"' _ "$trace"
check "the script was the run's private file under XDG_RUNTIME_DIR" \
  grep -q "$work/runtime/quorvel-video-converter/edit-[0-9]*-[0-9]*-[a-z0-9]*\.avs" "$trace"
check "the run's script file is gone" \
  bash -c '[ -z "$(find "$1" -type f)" ]' _ "$work/runtime"
find "$root" -printf '%p %m %s %T@\n' | sort >"$work/root-after"
check "nothing written into the installed folders" cmp -s "$work/root-before" "$work/root-after"
expected="./Videos ./Videos/$(basename "$output") "
if [ -n "$drag_source" ]; then
  expected="./Videos ./Videos/$(basename "$output") ./Videos/$(basename "$output" | sed 's/^clip_/dropped_/')"
  expected="$expected ./Videos/$(basename "$output" | sed 's/^clip_/kept_out_/') "
  expected=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | tr '\n' ' ')
fi
check "nothing in the home folder but the outputs in Videos (the unreadable file left out)" \
  test "$(cd "$work/home" && find . -mindepth 1 | sort | tr '\n' ' ')" = "$expected"
if [ "$failed" -ne 0 ]; then
  echo "--- converter output"
  cat "$work/app.log"
fi
finish
