#!/bin/sh
# Generates the shared workload, runs the SQLite baseline and kard5_workload on the same
# files one after the other, and prints their phase times side by side with ratios.
#
#   run.sh N SEED OUTDIR [--w3 K] [kard5_workload options ...]
#
#   --w3 K   a query file with K author prefixes instead of 10,000 (both sides read it)
#   kard5_workload options: --buffers N, --w1-flush none|counted
#
# OUTDIR receives refs-N-SEED.txt and queries-N-SEED[-w3K].txt (reused when present), the
# baseline binary, both databases and listings, sqlite_baseline.tsv, kard5_workload.tsv, the
# peak resident set sizes of both (*.rss, KiB) and comparison.txt. Environment:
#   KARD5_BENCH_SHARED_DIR  gen_refs.py and sqlite_baseline.cpp (default bench/baseline,
#                           the project's copy of them)
#   KARD5_BUILD_DIR         build tree of kard5_workload (default build-bench in the
#                           repository); configured here (Release, -O2 like the baseline)
#                           when it does not exist
# Exit status 1 when a phase has no valid ratio (its counts differ).
set -e
usage() { echo "usage: $0 N SEED OUTDIR [--w3 K] [kard5_workload options ...]" >&2; exit 2; }
[ $# -ge 3 ] || usage
n=$1 seed=$2 out=$3
shift 3
w3=""
if [ "${1:-}" = "--w3" ]; then
    [ $# -ge 2 ] || usage
    w3=$2
    shift 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
shared=${KARD5_BENCH_SHARED_DIR:-$here/../baseline}
build=${KARD5_BUILD_DIR:-$repo/build-bench}
[ -f "$shared/gen_refs.py" ] && [ -f "$shared/sqlite_baseline.cpp" ] ||
    { echo "run.sh: no gen_refs.py / sqlite_baseline.cpp in $shared" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The workload, generated once per N, seed and query count.
refs="$out/refs-$n-$seed.txt"
queries="$out/queries-$n-$seed${w3:+-w3$w3}.txt"
if [ ! -f "$refs" ] || [ ! -f "$queries" ]; then
    target=$refs
    [ -f "$refs" ] && target=/dev/null   # same seed, same records: keep the file there is
    python3 "$shared/gen_refs.py" -n "$n" --seed "$seed" -o "$target" --queries "$queries" \
        ${w3:+--w3 "$w3"}
fi

# The baseline, built as its README builds it.
baseline="$out/sqlite_baseline"
if [ ! -x "$baseline" ] || [ "$shared/sqlite_baseline.cpp" -nt "$baseline" ]; then
    g++ -O2 -std=c++17 -o "$baseline" "$shared/sqlite_baseline.cpp" -lsqlite3
fi

# This project's benchmark, brought up to date (an existing binary is used when the tree
# does not build at the moment, with a warning).
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DKARD5_BENCH=ON \
        >/dev/null
fi
workload="$build/kard5_workload"
if ! cmake --build "$build" --target kard5_workload -j 4 >"$out/build.log" 2>&1; then
    [ -x "$workload" ] || { cat "$out/build.log" >&2; exit 1; }
    echo "run.sh: kard5_workload did not build (see $out/build.log); using the existing binary" >&2
fi

# Runs a program and writes its peak resident set size (KiB, from the kernel's accounting of
# the finished child) into the file named first; the same measure for both sides.
peak_rss() {
    python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[2:]).returncode
with open(sys.argv[1], "w") as f:
    f.write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(status)' "$@"
}

echo "== SQLite baseline ==" >&2
peak_rss "$out/sqlite_baseline.rss" "$baseline" "$refs" "$queries" "$out" |
    tee "$out/sqlite_baseline.tsv" >&2
echo "== kard5_workload ==" >&2
peak_rss "$out/kard5_workload.rss" "$workload" "$@" "$refs" "$queries" "$out" |
    tee "$out/kard5_workload.tsv" >&2
echo "== N=$n seed=$seed queries=$(basename "$queries") ==" >&2
status=0
python3 "$here/compare.py" "$out/sqlite_baseline.tsv" "$out/kard5_workload.tsv" \
    "$out/sqlite_baseline.rss" "$out/kard5_workload.rss" >"$out/comparison.txt" || status=$?
cat "$out/comparison.txt"
exit $status
