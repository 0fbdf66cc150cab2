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
#   installed_package_test.sh <build folder>
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb_pid="" wm_pid="" app_pid=""
cleanup() {
  for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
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

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/VideoConverterApp bin/CodecFetcher libexec/quorvel-video-converter/ave \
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

# ---- the installed converter at work -----------------------------------------------
clip=$work/media/clip.mp4
ffmpeg -v error -f lavfi -i testsrc=duration=3:size=160x120:rate=25 \
  -f lavfi -i sine=frequency=440:duration=3 -c:v mpeg4 -c:a aac -shortest "$clip"
chmod -R a+rX "$work/media"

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

# Convert sits at 366,64 (21 x 19) of the window's 389 x 284 dialog units.
eval "$(xdotool getwindowgeometry --shell "$window")"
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

# The batch ends with " Media file has been generated."; then Enter ends the program.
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
  grep -q "$work/runtime/quorvel-video-converter/edit-[0-9]*\.avs" "$trace"
check "the run's script file is gone" \
  bash -c '[ -z "$(find "$1" -type f)" ]' _ "$work/runtime"
find "$root" -printf '%p %m %s %T@\n' | sort >"$work/root-after"
check "nothing written into the installed folders" cmp -s "$work/root-before" "$work/root-after"
check "no file in the home folder but the Videos" \
  bash -c '[ "$(cd "$1" && find . -mindepth 1 | sort | tr "\n" " ")" = "./Videos ./Videos/$(basename "$2") " ]' \
  _ "$work/home" "$output"
if [ "$failed" -ne 0 ]; then
  echo "--- converter output"
  cat "$work/app.log"
fi
finish
