#!/usr/bin/env bash
# The whole job a user waits for, process start to last byte written, measured beside a peer.
#
# 1. One 64-megapixel image, one thread: `morvex-cli analyse IMAGE --band 120,255 --json`
#    against an OpenCV program (imread, inRange, connectedComponentsWithStats with
#    4-connectivity, a radius pass; bench/whole/opencv_analyse.cpp) on the same PGM files,
#    run alternately; CPU time (user + system) and peak memory of each process.
#    Images: dense (about 30 % in the band, hundreds of thousands of grains), sparse (2 %),
#    and one huge region pierced by single pixels; fixed seeds (bench/BenchImages.h).
# 2. Batch throughput: 200 one-megapixel PNG images, `-j 1` against `-j 2`, wall time.
# 3. Fixed cost per image: a whole `morvex-cli analyse` process on a 16 x 16 image.
#
# morvex-cli is the one ./run builds (build/); the peer and the image generator come from
# the benchmark build (build-bench/). Environment: MORVEX_WHOLE_SIDE (default 8192),
# MORVEX_WHOLE_RUNS (runs of each program per image, default 5; the median is shown).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
side=${MORVEX_WHOLE_SIDE:-8192}
runs=${MORVEX_WHOLE_RUNS:-5}

MORVEX_WITH_OPENCV=1 ./tools/ensure-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target morvex-cli -j "$(nproc)" >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVEX_BENCH=ON -DMORVEX_TESTS=OFF -DMORVEX_GUI=OFF >/dev/null
cmake --build build-bench --target morvex-bench-images morvex-opencv-peer -j "$(nproc)" >/dev/null

cli="$root/build/bin/morvex-cli"
peer="$root/build-bench/bin/morvex-opencv-peer"
images="$root/build-bench/whole-images/$side"
if [ ! -e "$images/huge.pgm" ]; then
  mkdir -p "$images"
  "$root/build-bench/bin/morvex-bench-images" "$images" "$side"
fi
batch="$root/build-bench/whole-images/batch"
if [ ! -e "$batch/batch-199.png" ]; then
  mkdir -p "$batch"
  "$root/build-bench/bin/morvex-bench-images" "$batch" 1000 200
fi
tiny="$root/build-bench/whole-images/tiny.pgm"
[ -e "$tiny" ] || printf 'P5\n16 16\n255\n%s' "$(head -c 256 /dev/zero | tr '\0' '\200')" >"$tiny"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Empty settings: the program's defaults, nothing read from a user's file.
: >"$work/empty.ini"

# Runs a command; prints "cpu_seconds peak_kb" of its process (user + system time and the
# largest resident set, from the kernel's accounting of the child, to the microsecond).
measure() {
  /usr/bin/python3 - "$work" "$@" <<'PY' || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
import resource, subprocess, sys
work, cmd = sys.argv[1], sys.argv[2:]
with open(work + "/out", "wb") as out, open(work + "/err", "wb") as err:
    code = subprocess.run(cmd, stdout=out, stderr=err).returncode
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f %d" % (u.ru_utime + u.ru_stime, u.ru_maxrss))
sys.exit(code)
PY
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "Processor: $(lscpu | sed -n 's/^Model name: *//p') ($(nproc) cores)"
echo "Images: $side x $side, $runs runs of each program per image, alternated; medians"
echo
printf '%-8s %10s %10s %7s %11s %11s %10s\n' image morvex_s opencv_s ratio morvex_MB opencv_MB features
for kind in dense sparse huge; do
  file="$images/$kind.pgm"
  : >"$work/m"
  : >"$work/o"
  cat "$file" >/dev/null  # in the page cache for both
  for ((i = 0; i < runs; i++)); do
    measure "$cli" analyse --ini "$work/empty.ini" --band 120,255 --json "$file" >>"$work/m"
    features=$(grep -o '"dots_found":[0-9]*' "$work/out" | cut -d: -f2)
    measure "$peer" "$file" 120 255 >>"$work/o"
  done
  m=$(cut -d' ' -f1 "$work/m" | median)
  o=$(cut -d' ' -f1 "$work/o" | median)
  mm=$(cut -d' ' -f2 "$work/m" | median)
  om=$(cut -d' ' -f2 "$work/o" | median)
  printf '%-8s %10.3f %10.3f %7.3f %11.1f %11.1f %10s\n' "$kind" "$m" "$o" "$(echo "$m / $o" | bc -l)" \
    "$(echo "$mm / 1024" | bc -l)" "$(echo "$om / 1024" | bc -l)" "$features"
done

echo
echo "Batch: 200 one-megapixel PNG images (wall seconds, median of 3)"
for j in 1 2; do
  : >"$work/b$j"
  for ((i = 0; i < 3; i++)); do
    start=$(date +%s.%N)
    "$cli" analyse --ini "$work/empty.ini" --band 120,255 -j "$j" --summary "$work/summary$j.csv" "$batch"/batch-*.png \
      2>"$work/err" >/dev/null
    echo "$(date +%s.%N) - $start" | bc -l >>"$work/b$j"
  done
done
b1=$(median <"$work/b1")
b2=$(median <"$work/b2")
cmp -s <(cut -d, -f1-9 "$work/summary1.csv") <(cut -d, -f1-9 "$work/summary2.csv") || echo "the two summaries differ" >&2
printf -- '-j 1 %.2f s, -j 2 %.2f s: %.2fx\n' "$b1" "$b2" "$(echo "$b1 / $b2" | bc -l)"

echo
echo "Fixed cost per image: one process analysing a 16 x 16 image (mean of 50, wall)"
start=$(date +%s.%N)
for ((i = 0; i < 50; i++)); do
  "$cli" analyse --ini "$work/empty.ini" --band 120,255 --json "$tiny" >/dev/null 2>&1
done
printf '%.1f ms\n' "$(echo "($(date +%s.%N) - $start) * 1000 / 50" | bc -l)"
