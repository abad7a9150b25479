#!/bin/bash
# Paired whole-process runs of the engine against its peers on this machine,
# printing the median wall time and peak memory of each side and their ratios:
#  - Gaussian blur of a 4096 x 4096 RGBA image at sigma 2, 20 and 200, on all
#    cores and on one thread, against `vips gaussblur` (VIPS_CONCURRENCY=1 for
#    one thread), both reading and writing uncompressed pixels;
#  - the peer page exported as PNG at 300 dpi against `rsvg-convert -d 300 -p 300`
#    of the same page as SVG;
#  - the scale series (no peer): documents of 10, 100 and 1,000 copies of a
#    styled text layer on a 600 x 400 point page, each step in a process of its
#    own: open, open and first canvas draw, open and save, open and PNG export
#    at 72 and 300 dpi; then the 1,000-layer figures over the 100-layer ones
#    (time) and over the 10-layer ones (peak memory). SCALE_ONLY=1 runs this
#    series alone.
#  - the live 3D layer frame on the canvas against the engine's bare render of
#    the same scene into the same render target in the same run
#    (bench_Canvas3DLayerFrame; with shadow and glow, and with neither; the
#    full frame and the gesture frame of a camera orbit or slider drag), where
#    the frame should take at most 1.5 times its reference.
# Needs the Debian packages libvips-tools, librsvg2-bin and time (this script
# installs nothing) and a build with the benchmarks (bench_ImageFilter,
# bench_PeerPage, bench_CanvasLayerScale).
#
#   Benchmarks/peers.sh [BUILD_DIR] [RUNS] [LARGE_RUNS]     (defaults: build, 5, 1)
# LARGE_RUNS is the number of pairs at sigma 200, where one run of the peer
# takes a minute or more; SCALE_RUNS (default 3) the runs of each step of the
# scale series. With BASE_BUILD set to another build of the
# programs (say of the main branch), each run of ours is paired with a run of
# that build too, and its medians are printed beside ours.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${2:-5}"
large_runs="${3:-1}"
svg="${PEER_SVG:-$here/../../../shared/perf/peer-page.svg}"
[ -f "$svg" ] || svg="/work/shared/perf/peer-page.svg"

for tool in vips rsvg-convert /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: libvips-tools, librsvg2-bin, time)" >&2; exit 1; }
done
base="${BASE_BUILD:-}"
for prog in bench_ImageFilter bench_PeerPage bench_CanvasLayerScale; do
  for dir in "$build" ${base:+"$base"}; do
    [ -x "$dir/bin/$prog" ] || { echo "missing $dir/bin/$prog (build with the benchmarks)" >&2; exit 1; }
  done
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs the command once; prints "seconds peak_kib". Every run writes a new
# file (or package folder): the outputs of the run before are removed first, outside the timing
# (replacing a 64 MB file just written costs the kernel 10-40 ms on these
# machines, whichever side runs).
measure() {
  local start end
  rm -rf "$work"/out.*
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v m="$(tail -1 "$work/rss")" 'BEGIN { print e - s, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Alternates ours and the peer N times (default RUNS) after one run of each
# that warms the file cache; prints one line of medians and ratios.
# The base build's command: ours with the build directory swapped.
based() { echo "${1//$build\//$base/}"; }

pair() {
  local label="$1" ours="$2" peer="$3" n="${4:-$runs}"
  : >"$work/ours" && : >"$work/peer" && : >"$work/base"
  if [ "$n" -gt 1 ]; then $ours >/dev/null 2>&1 && $peer >/dev/null 2>&1; fi
  for ((i = 0; i < n; i++)); do
    measure $ours >>"$work/ours"
    measure $peer >>"$work/peer"
    if [ -n "$base" ]; then measure $(based "$ours") >>"$work/base"; fi
  done
  local ot om pt pm
  ot=$(cut -d' ' -f1 "$work/ours" | median); om=$(cut -d' ' -f2 "$work/ours" | median)
  pt=$(cut -d' ' -f1 "$work/peer" | median); pm=$(cut -d' ' -f2 "$work/peer" | median)
  printf '%-26s ours %7.3f s %7.0f MiB | peer %7.3f s %7.0f MiB | speed x%5.2f  memory x%5.2f' \
    "$label" "$ot" "$(echo "$om / 1024" | bc -l)" "$pt" "$(echo "$pm / 1024" | bc -l)" \
    "$(echo "$pt / $ot" | bc -l)" "$(echo "$pm / $om" | bc -l)"
  if [ -n "$base" ]; then
    local bt bm
    bt=$(cut -d' ' -f1 "$work/base" | median); bm=$(cut -d' ' -f2 "$work/base" | median)
    printf ' | base %7.3f s %7.0f MiB (speed x%5.2f)' "$bt" "$(echo "$bm / 1024" | bc -l)" "$(echo "$pt / $bt" | bc -l)"
  fi
  printf '\n'
}

# Runs the command N times (default RUNS) after one warming run; prints the
# median "seconds peak_kib", and that of the base build's command beside it
# when there is one.
series() {
  local ours="$1" n="${2:-$runs}"
  : >"$work/ours" && : >"$work/base"
  if [ "$n" -gt 1 ]; then $ours >/dev/null 2>&1; fi
  for ((i = 0; i < n; i++)); do
    measure $ours >>"$work/ours"
    if [ -n "$base" ]; then measure $(based "$ours") >>"$work/base"; fi
  done
  echo "$(cut -d' ' -f1 "$work/ours" | median) $(cut -d' ' -f2 "$work/ours" | median)"
  if [ -n "$base" ]; then echo "$(cut -d' ' -f1 "$work/base" | median) $(cut -d' ' -f2 "$work/base" | median)"; fi
}

scale() {
  local prog="$build/bin/bench_CanvasLayerScale" steps=(open draw save png72 png300) layers=(10 100 1000)
  declare -A time mem
  for n in "${layers[@]}"; do
    "$prog" --make "$n" "$work/scale-$n.vel3" >/dev/null 2>&1 || { echo "the $n-layer document could not be made" >&2; return 1; }
  done
  printf '%-26s %s\n' "scale series" "median time and peak memory of each step in a process of its own"
  for n in "${layers[@]}"; do
    local doc="$work/scale-$n.vel3"
    for step in "${steps[@]}"; do
      local cmd
      case "$step" in
        open) cmd="$prog --open $doc" ;;
        draw) cmd="$prog --draw $doc" ;;
        save) cmd="$prog --save $doc $work/out.saved.vel3" ;;
        png72) cmd="$prog --export $doc 72 $work/out.72.png" ;;
        png300) cmd="$prog --export $doc 300 $work/out.300.png" ;;
      esac
      local got
      got=$(series "$cmd" "$scale_runs")
      time[$n,$step]=$(echo "$got" | head -1 | cut -d' ' -f1)
      mem[$n,$step]=$(echo "$got" | head -1 | cut -d' ' -f2)
      printf '%-26s %7.3f s %7.0f MiB' "$n layers $step" "${time[$n,$step]}" "$(echo "${mem[$n,$step]} / 1024" | bc -l)"
      if [ -n "$base" ]; then
        local bt bm
        bt=$(echo "$got" | tail -1 | cut -d' ' -f1); bm=$(echo "$got" | tail -1 | cut -d' ' -f2)
        printf ' | base %7.3f s %7.0f MiB' "$bt" "$(echo "$bm / 1024" | bc -l)"
      fi
      printf '\n'
    done
  done
  for step in "${steps[@]}"; do
    printf '%-26s time 1000/100 x%5.2f  memory 1000/10 x%5.2f\n' "scale $step" \
      "$(echo "${time[1000,$step]} / ${time[100,$step]}" | bc -l)" "$(echo "${mem[1000,$step]} / ${mem[10,$step]}" | bc -l)"
  done
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs paired runs, medians"
scale_runs="${SCALE_RUNS:-3}"
if [ -n "${SCALE_ONLY:-}" ]; then
  scale
  exit 0
fi
echo "speed: peer time / our time; memory: peer peak / our peak (above 1: we are better)"

pair "page PNG 300 dpi" \
  "$build/bin/bench_PeerPage --export-png $work/out.ours.png" \
  "rsvg-convert -d 300 -p 300 $svg -o $work/out.peer.png"

side=4096
head -c $((side * side * 4)) /dev/urandom >"$work/in.raw"
vips rawload "$work/in.raw" "$work/in.v" $side $side 4
for sigma in 2 20 200; do
  n=$runs
  [ "$sigma" -ge 200 ] && n=$large_runs
  pair "blur sigma $sigma all cores" \
    "$build/bin/bench_ImageFilter --blur $work/in.raw $work/out.raw $sigma 0" \
    "vips gaussblur $work/in.v $work/out.v $sigma" "$n"
  pair "blur sigma $sigma 1 thread" \
    "$build/bin/bench_ImageFilter --blur $work/in.raw $work/out.raw $sigma 1" \
    "env VIPS_CONCURRENCY=1 vips gaussblur $work/in.v $work/out.v $sigma" "$n"
done

# The 3D reference: both sides are in one program (it starts its own Xvfb),
# each benchmark run in a process of its own; the medians of real time.
if [ -x "$build/bin/bench_Canvas3DLayerFrame" ]; then
  median3d() {
    "$build/bin/bench_Canvas3DLayerFrame" --benchmark_filter="^$1/real_time" --benchmark_repetitions="$runs" \
      --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
      awk -F, '$1 ~ /_median"?$/ { print $3 }'
  }
  for arg in 3 0; do
    for gesture in 0 1; do
      frame=BM_Live3DLayerFrame
      [ "$gesture" = 1 ] && frame=BM_Live3DGestureFrame
      live=$(median3d "$frame/$arg")
      bare=$(median3d "BM_BareEngineRender/effects:$arg/gesture:$gesture")
      label="3D frame, neither"
      [ "$arg" = 3 ] && label="3D frame, shadow and glow"
      [ "$gesture" = 1 ] && label="$label, gesture"
      if [ -n "$live" ] && [ -n "$bare" ]; then
        printf '%-36s ours %7.1f ms | engine alone %7.1f ms | frame / engine x%5.2f (at most 1.5)\n' \
          "$label" "$live" "$bare" "$(echo "$live / $bare" | bc -l)"
      else
        echo "$label: the benchmark gave no figure" >&2
      fi
    done
  done
else
  echo "no $build/bin/bench_Canvas3DLayerFrame: the 3D reference is left out" >&2
fi

scale
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
