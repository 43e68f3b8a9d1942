#!/usr/bin/env bash
# The picture path's performance targets, each side by side with its
# reference in one run (the machine is shared: only figures taken together
# compare).
#
#   tools/bench.sh [rounds] [seconds]
#       Live preview at 640x480 on the emulated box, under Xvfb, rounds
#       interleaved: the TV viewer and its device service against the stock
#       pipeline
#         hv3310src ! image/jpeg(format:Interlaced),width=640,height=480 !
#         hjpgdec ! videoconvert ! ximagesink
#       and its service (CPU share, ratio per round and over all rounds;
#       both programs of a round on one fresh service; the programs'
#       resident and private memory, with an empty Qt window's as the
#       floor). Then the
#       minimised viewer (viewer_service_benchmark) against its limits, the
#       time from the viewer's launch to its first picture painted (read
#       from outside: the viewer logs the wall clock of that paint when
#       QUIL_LOG_FIRST_FRAME is set), and hjpgdec's decoder against
#       libjpeg-turbo on the recorded box frames (hjpg_decoder_bench).
#       Defaults: 3 rounds of 20 seconds.
#   tools/bench.sh --recording [rounds] [seconds]
#       What recording 640x480 compressed adds, rounds interleaved under
#       Xvfb: the TV viewer with its recording panel shown, recording through
#       a scheduled job's start and stop messages on a private session bus,
#       against the stock recorder with its preview
#         hv3310src ! <caps> ! tee ! queue ! hjpgdec ! videoconvert ! ximagesink
#                              tee ! queue ! hjpgfieldpair ! avimux ! filesink
#       and the same pipeline without the file branch. Each side is measured
#       previewing and recording; the added cost counts the program and the
#       X server (the viewer hands its scaling and panel to the server).
#       Defaults: 3 rounds of 20 seconds.
#   tools/bench.sh --all
#       Builds and runs every benchmark and writes the figures, with the
#       machine they ran on, to docs/BENCHMARKS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
# QUIL_BENCH_DIR: an existing build folder to use as it is configured.
dir=${QUIL_BENCH_DIR:-build-bench}
[ -n "${QUIL_BENCH_DIR:-}" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ "${1:-}" = "--all" ]; then
  mapfile -t targets < <(grep -v '^$' "$dir/benchmarks.txt" || true)
  cmake --build "$dir" -j"${QUIL_JOBS:-$(nproc)}" --target "${targets[@]}"
  out=docs/BENCHMARKS.md
  {
    echo "# Benchmark figures"
    echo
    echo "Written by \`tools/bench.sh --all\` on $(date -u +%Y-%m-%d)."
    echo
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(uname -sr)"
    for t in "${targets[@]}"; do
      echo
      echo "## $t"
      echo
      echo '```'
      "$dir/bin/$t" --benchmark_min_time=0.2 2>&1 | grep -v '^\*\*\*'
      echo '```'
    done
  } > "$out.tmp"
  mv "$out.tmp" "$out"
  echo "bench: figures in $out"
  exit 0
fi

mode=preview
if [ "${1:-}" = "--recording" ]; then
  mode=recording
  shift
fi
rounds=${1:-3}
seconds=${2:-20}
settle=3
programs=(usbhv3310 tavrel gstquiltv quil_channel_table_data)
[ "$mode" = recording ] ||
  programs+=(viewer_service_benchmark hjpg_decoder_bench qt_window_floor convert_bench capture_bench)
cmake --build "$dir" -j"${QUIL_JOBS:-4}" --target "${programs[@]}" >/dev/null
bin=$PWD/$dir/bin

# Private folders, display and registry: nothing the user runs is met.
work=$(mktemp -d /tmp/quil-bench-XXXXXX)
display=:$((200 + RANDOM % 500))
pids=()
cleanup()
{
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run" "$work/data"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run MORVIX_WINDIR=$work/data DISPLAY=$display QT_QPA_PLATFORM=xcb
export GST_PLUGIN_PATH=$PWD/$dir/gst-plugins GST_REGISTRY=$work/registry.bin
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quiltv-no-bus
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
# A viewer set up before: the channel table, the first-run scan done, the
# 640x480 preview.
cp "$bin/MORVIX2K.tbl" "$work/data/"
cat > "$work/data/MORVIX2K.ini" <<'EOF'
[TVInfo]
FirstTime=99
AutoScan=0
ChannelType=AIR
Channel_AIR=5
[VIEW_INFO]
BUFFER_WIDTH=640
BUFFER_HEIGHT=480
EOF
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
# Unique set size: the pages only this process holds (what ending it frees).
# Pages of a library count as private while no other process maps it, so
# USS moves with what else runs; the anonymous pages (heap, stacks, frame
# buffers) are the program's own data whatever runs beside it.
uss_mb() { awk '/^Private_(Clean|Dirty)/ {kb += $2} END {printf "%.1f", kb / 1024}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
anon_mb() { awk '/^Anonymous:/ {printf "%.1f", $2 / 1024}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
# Where a process's memory goes: its mappings grouped by what they belong
# to, with resident, proportional and private MB.
breakdown()
{
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = (NF >= 6 ? $6 : "[anon]")
      g = "other libraries"
      if (name ~ /^\[(anon|heap|stack)/) g = "anonymous: heap, stacks, frame buffers"
      else if (name ~ /libQt6|libicu|libxcb|libX|libxkb|libfontconfig|libfreetype|libharfbuzz|libpng|libEGL|libGL|libdouble|libmd4c|libb2|libpcre2-16|fonts|libbrotli|libgraphite/) g = "Qt with its X, font and ICU libraries"
      else if (name ~ /gstreamer|libgst|libglib|libgobject|libgmodule|libgio|liborc|registry/) g = "GStreamer, GLib and their plugins"
      else if (name ~ /pulse|asound|libsndfile|libvorbis|libFLAC|libopus|libogg|libmp3|libasyncns|libsystemd|libapparmor|libgomp|libv4l/) g = "audio and V4L2 device providers'"'"' libraries"
      else if (name ~ /quil|tavrel|gst-plugins/) g = "the project'"'"'s own code"
      else if (name ~ /memfd:xorg|SYSV/) g = "X shared memory (window image)"
      else if (name ~ /libc\.so|libstdc|libm\.so|ld-linux|libgcc/) g = "C and C++ runtime"
    }
    /^Rss:/ {rss[g] += $2}
    /^Pss:/ {pss[g] += $2}
    /^Private_(Clean|Dirty):/ {own[g] += $2}
    END {for (g in rss) printf "  RSS %5.1f  PSS %5.1f  private %5.1f MB  %s\n", rss[g] / 1024, pss[g] / 1024, own[g] / 1024, g}
  ' "/proc/$1/smaps" 2>/dev/null | sort -k2 -rn
}

# The device service on the emulated box, fresh for each round and each
# launch; the programs of one round share it (one after the other), as the
# same box state and the same service instance serve both. Instances differ
# from one another by up to a third in their own CPU time whoever their client is.
start_service()
{
  "$bin/usbhv3310" --emulator >/dev/null 2>&1 &
  service=$!
  pids+=("$service")
  for _ in $(seq 50); do [ -S "$work/run/quiltv/usbhv3310.sock" ] && break; sleep 0.1; done
}
stop_service()
{
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  rm -f "$work/run/quiltv/usbhv3310.sock"
}

# Runs "$@" against the running service for the settle time plus the
# window, and prints: program CPU %, service CPU %, program RSS, USS and
# anonymous MB.
measure()
{
  "$@" >/dev/null 2>&1 &
  local program=$!
  pids+=("$program")
  sleep "$settle"
  local p0 s0 t0 p1 s1 t1 rss uss anon
  p0=$(cpu_ticks "$program"); s0=$(cpu_ticks "$service"); t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(cpu_ticks "$program"); s1=$(cpu_ticks "$service"); t1=$(date +%s.%N)
  rss=$(rss_mb "$program")
  uss=$(uss_mb "$program")
  anon=$(anon_mb "$program")
  breakdown "$program" > "$work/breakdown.$(basename "$1")"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v rss="$rss" -v uss="$uss" \
    -v anon="$anon" 'BEGIN {w = t1 - t0; printf "%.2f %.2f %s %s %s\n", 100 * p / hz / w, 100 * s / hz / w, rss, uss, anon}'
}

# Milliseconds from the viewer's launch to its first picture painted, with
# a fresh service each time; empty when no picture came within 15 s.
launch_ms()
{
  start_service
  local log=$work/launch.log t0 painted=""
  : > "$log"
  t0=$(date +%s.%N)
  QUIL_LOG_FIRST_FRAME=1 "$bin/tavrel" >/dev/null 2>"$log" &
  local program=$!
  pids+=("$program")
  for _ in $(seq 150); do
    painted=$(awk '/^first frame painted at / {print $5; exit}' "$log")
    [ -n "$painted" ] && break
    sleep 0.1
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  stop_service
  [ -n "$painted" ] && awk -v a="$t0" -v b="$painted" 'BEGIN {printf "%.0f\n", 1000 * (b - a)}'
}

# ---- what a recording adds ------------------------------------------------------

xserver=${pids[0]}
# The CPU of a program, the X server and the service over the window, in %
# of one core: program, X server, service.
window_cpu()
{
  local program=$1 p0 x0 s0 t0 p1 x1 s1 t1
  p0=$(cpu_ticks "$program"); x0=$(cpu_ticks "$xserver"); s0=$(cpu_ticks "$service"); t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(cpu_ticks "$program"); x1=$(cpu_ticks "$xserver"); s1=$(cpu_ticks "$service"); t1=$(date +%s.%N)
  awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN {w = t1 - t0; printf "%.2f %.2f %.2f\n", 100 * p / hz / w, 100 * x / hz / w, 100 * s / hz / w}'
}

# A message to the viewer's window over the window bus, as the tray
# companion sends a job's start and stop.
viewer_post()
{
  gdbus call --session --dest org.quiltv.Window.W_MORVIX_VIEW_2K --object-path /window \
    --method org.quiltv.Window.Post "uint32 $1" "uint64 $2" "int64 $3" >/dev/null 2>&1
}
wm_schedule_start=$((0x400 + 10))
wm_schedule_stop=$((0x400 + 11))
# A job of 60 minutes, compressed (quality 1), on the viewer's channel.
record_wparam=$(((60 << 16) | 1))

# Frames in the largest recording of the round, as ffprobe counts them.
recorded_frames()
{
  local file
  file=$(ls -S "$work"/rec/* 2>/dev/null | head -n1)
  if [ -z "$file" ]; then
    echo 0
    return
  fi
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$file" \
    2>/dev/null || echo 0
}

# The viewer previewing with its recording panel shown, then recording:
# prints the preview's three figures, the recording's three, and the frames
# on file.
viewer_record()
{
  rm -f "$work"/rec/*
  "$bin/tavrel" >/dev/null 2>&1 &
  local program=$! preview recording
  pids+=("$program")
  # The viewer takes jobs once it has started the box (ENABLE, as the tray
  # companion waits for it).
  for _ in $(seq 300); do
    grep -qx 'ENABLE=1' "$work/data/MORVIX2K.ini" && break
    sleep 0.1
  done
  sleep "$settle"
  # A job's start brings the recording panel up; its stop leaves the panel
  # shown, previewing in the recording layout.
  viewer_post "$wm_schedule_start" "$record_wparam" 5
  sleep 1
  viewer_post "$wm_schedule_stop" 0 0
  sleep "$settle"
  preview=$(window_cpu "$program")
  viewer_post "$wm_schedule_start" "$record_wparam" 5
  sleep "$settle"
  recording=$(window_cpu "$program")
  if [ -n "${QUIL_BENCH_SHOT:-}" ]; then import -display "$display" -window root "$QUIL_BENCH_SHOT" || true; fi
  viewer_post "$wm_schedule_stop" 0 0
  sleep 1
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "$preview $recording $(recorded_frames)"
}

stock_caps='image/jpeg(format:Interlaced),width=640,height=480'
stock_preview=(gst-launch-1.0 -q hv3310src ! "$stock_caps" ! tee name=t t. ! queue ! hjpgdec ! videoconvert
               ! ximagesink sync=false)
stock_record=("${stock_preview[@]}" t. ! queue ! hjpgfieldpair ! avimux ! filesink location="$work/rec/stock.avi")

# One stock pipeline over the window: prints its three figures.
stock_window()
{
  "$@" >/dev/null 2>&1 &
  local program=$! figures
  pids+=("$program")
  sleep "$settle"
  figures=$(window_cpu "$program")
  # An interrupt ends the stream (-e), so the file gets its index.
  kill -INT "$program" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "$figures"
}

# The stock pipeline previewing, then recording: as viewer_record prints.
stock_record_run()
{
  rm -f "$work"/rec/*
  local preview recording
  preview=$(stock_window "${stock_preview[@]}")
  recording=$(stock_window "${stock_record[@]:0:1}" -e "${stock_record[@]:1}")
  echo "$preview $recording $(recorded_frames)"
}

record_bench()
{
  mkdir -p "$work/rec"
  cat >> "$work/data/MORVIX2K.ini" <<INI
[Capture]
ColorFormat=0
VideoSize=2
CaptureAudio=0
AudioFormat=0
FileName=$work/rec/Capture.AVI
bFileCheck=0
EnableTime=0
[APPLICATION_INFO]
SCHEDULE_INIT=0
INI
  # The window bus: a session bus of the benchmark's own.
  local bus=$work/bus.address
  dbus-daemon --session --nofork --print-address=3 3>"$bus" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$bus" ] && break
    sleep 0.1
  done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus")
  export DBUS_SESSION_BUS_ADDRESS

  echo "Recording 640x480 compressed: what it adds, ${rounds} rounds of ${seconds} s interleaved (CPU in % of one core)"
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-6s %-7s %-9s %8s %8s %8s %8s %7s\n' round side phase program X_server service prog+X frames
  local sum_v=0 sum_s=0 r v s av as
  local vpp vpx vps vrp vrx vrs vframes spp spx sps srp srx srs sframes
  for r in $(seq "$rounds"); do
    start_service
    # Which side goes first alternates, as in the preview rounds.
    if ((r % 2)); then
      v=$(viewer_record)
      s=$(stock_record_run)
    else
      s=$(stock_record_run)
      v=$(viewer_record)
    fi
    stop_service
    read -r vpp vpx vps vrp vrx vrs vframes <<<"$v"
    read -r spp spx sps srp srx srs sframes <<<"$s"
    printf '%-6s %-7s %-9s %8s %8s %8s %8.2f\n' "$r" viewer preview "$vpp" "$vpx" "$vps" "$(echo "$vpp + $vpx" | bc -l)"
    printf '%-6s %-7s %-9s %8s %8s %8s %8.2f %7s\n' "$r" viewer recording "$vrp" "$vrx" "$vrs" \
      "$(echo "$vrp + $vrx" | bc -l)" "$vframes"
    printf '%-6s %-7s %-9s %8s %8s %8s %8.2f\n' "$r" stock preview "$spp" "$spx" "$sps" "$(echo "$spp + $spx" | bc -l)"
    printf '%-6s %-7s %-9s %8s %8s %8s %8.2f %7s\n' "$r" stock recording "$srp" "$srx" "$srs" \
      "$(echo "$srp + $srx" | bc -l)" "$sframes"
    av=$(echo "$vrp + $vrx - $vpp - $vpx" | bc -l)
    as=$(echo "$srp + $srx - $spp - $spx" | bc -l)
    sum_v=$(echo "$sum_v + $av" | bc -l)
    sum_s=$(echo "$sum_s + $as" | bc -l)
    printf '%-6s recording adds: viewer+X %+.2f, stock+X %+.2f (%% of one core)\n' "$r" "$av" "$as"
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'all    recording adds on average: viewer+X %+.2f, stock+X %+.2f' \
    "$(echo "$sum_v / $rounds" | bc -l)" "$(echo "$sum_s / $rounds" | bc -l)"
  echo " (target: viewer+X at most 1.50, and at most 3 times stock+X)"
}

# The box keeps its last tuning and replays it when a stream opens: one
# start of the viewer first, so both programs show the viewer's channel
# (the same picture, so the same work for the service and the decoder).
launch_ms >/dev/null || true

if [ "$mode" = recording ]; then
  record_bench
  exit 0
fi

stock=(gst-launch-1.0 -q hv3310src ! 'image/jpeg(format:Interlaced),width=640,height=480' ! hjpgdec ! videoconvert
       ! ximagesink sync=false)
viewer=("$bin/tavrel")

echo "Live preview 640x480, ${rounds} rounds of ${seconds} s interleaved (CPU in % of one core)"
printf '%-6s %-10s %9s %9s %9s %8s %8s %8s\n' round program program service total RSS_MB USS_MB anon_MB
sum_stock=0
sum_viewer=0
for r in $(seq "$rounds"); do
  start_service
  # Which program goes first alternates, so neither always meets the
  # service freshly started.
  if ((r % 2)); then
    read -r sp ss sr su sa < <(measure "${stock[@]}")
    read -r vp vs vr vu va < <(measure "${viewer[@]}")
  else
    read -r vp vs vr vu va < <(measure "${viewer[@]}")
    read -r sp ss sr su sa < <(measure "${stock[@]}")
  fi
  stop_service
  sum_stock=$(echo "$sum_stock + $sp + $ss" | bc -l)
  sum_viewer=$(echo "$sum_viewer + $vp + $vs" | bc -l)
  printf '%-6s %-10s %9s %9s %9.2f %8s %8s %8s\n' "$r" stock "$sp" "$ss" "$(echo "$sp + $ss" | bc -l)" "$sr" "$su" "$sa"
  printf '%-6s %-10s %9s %9s %9.2f %8s %8s %8s\n' "$r" viewer "$vp" "$vs" "$(echo "$vp + $vs" | bc -l)" "$vr" "$vu" "$va"
  ratio=$(echo "($vp + $vs) / ($sp + $ss)" | bc -l)
  printf '%-6s viewer+service / stock+service = %.2f (target at most 1.0); viewer alone / stock alone = %.2f\n' \
    "$r" "$ratio" "$(echo "$vp / $sp" | bc -l)"
  printf '%-6s viewer memory RSS %s MB, USS %s MB (target RSS under 25); stock RSS %s MB, USS %s MB\n' \
    "$r" "$vr" "$vu" "$sr" "$su"
done

printf 'all    viewer+service / stock+service over the %s rounds = %.2f (target at most 1.0)\n' "$rounds" \
  "$(echo "$sum_viewer / $sum_stock" | bc -l)"

# The floor under any Qt Widgets program: an empty window, shown.
"$bin/qt_window_floor" $((settle + 2)) >/dev/null 2>&1 &
floor=$!
pids+=("$floor")
sleep "$settle"
printf 'Floor: an empty Qt Widgets window takes RSS %s MB, USS %s MB, anonymous %s MB\n' "$(rss_mb "$floor")" \
  "$(uss_mb "$floor")" "$(anon_mb "$floor")"
echo "Where the memory goes (last round)"
for p in tavrel gst-launch-1.0; do echo " $p:"; cat "$work/breakdown.$p"; done
echo " empty Qt window:"
breakdown "$floor"
kill "$floor" 2>/dev/null || true
wait "$floor" 2>/dev/null || true

echo
echo "Minimised viewer (target: under 0.5 % of one core, under 30 wake-ups a second)"
env -u DISPLAY QT_QPA_PLATFORM=offscreen "$bin/viewer_service_benchmark" \
  --benchmark_filter='BM_(LivePreview|Minimised)' 2>&1 | grep -E '^BM_' | sed 's/ \+/ /g'

echo
echo "From launch to the first picture painted (target under 700 ms; 500 ms of it the tuner replay's waits)"
for r in $(seq "$rounds"); do
  ms=$(launch_ms || true)
  printf '%-6s launch to picture %s ms\n' "$r" "${ms:-(no picture in 15 s)}"
done

echo
echo "hjpgdec's decoder against libjpeg-turbo on the recorded box frames (ratio = own / libjpeg-turbo)"
"$bin/hjpg_decoder_bench" | tail -1

echo
echo "YUY2 and I420 converters against libyuv at 640x480, timed in turns (ratio = own / libyuv, target at most 1.0)"
"$bin/convert_bench" --benchmark_filter=SideBySide 2>&1 | grep -E '^BM_' | sed 's/ \+/ /g'

echo
echo "A raw 640x480 RGB24 frame from the service into the source's buffer: the path as it was, and as it is"
"$bin/capture_bench" --benchmark_filter=FrameDelivery --benchmark_min_time=0.5 2>&1 | grep -E '^BM_' | sed 's/ \+/ /g'
