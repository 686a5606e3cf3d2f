#!/bin/sh
# The interchange phases beside the workload, measured in one run:
#   I1  k5tool import of the workload's N references written as BibTeX, against W1 (the same
#       records added by the ADD path in kard5_workload); at most 1.5 times W1
#   I2  k5tool export of them to BibTeX, against pandoc -f bibtex -t csljson reading the same
#       file; less than pandoc
#
#   run.sh N SEED OUTDIR
#
# The BibTeX file is made by k5tool itself: the workload file (the delimited export's format)
# imported as CSV, then exported. W1 comes from kard5_workload run on the same workload file
# here (only its W1 line is used). Environment as bench/workload/run.sh: KARD5_BUILD_DIR,
# KARD5_BENCH_SHARED_DIR (gen_refs.py; default bench/baseline, the project's copy of it).
# Exit status 1 when a figure misses its bound or counts differ.
set -e
[ $# -ge 3 ] || { echo "usage: $0 N SEED OUTDIR" >&2; exit 2; }
n=$1 seed=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
shared=${KARD5_BENCH_SHARED_DIR:-$here/../baseline}
build=${KARD5_BUILD_DIR:-$repo/build-bench}
[ -f "$shared/gen_refs.py" ] || { echo "run.sh: no gen_refs.py in $shared" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

refs="$out/refs-$n-$seed.txt"
queries="$out/queries-$n-$seed.txt"
[ -f "$refs" ] && [ -f "$queries" ] ||
    python3 "$shared/gen_refs.py" -n "$n" --seed "$seed" -o "$refs" --queries "$queries"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
        -DKARD5_BENCH=ON >/dev/null
fi
cmake --build "$build" --target k5tool kard5_workload -j 4 >"$out/build.log" 2>&1 ||
    { cat "$out/build.log" >&2; exit 1; }
k5tool="$build/k5tool"

now() { date +%s.%N; }
elapsed() { python3 -c "print(round($2 - $1, 3))"; }

# W1 of the workload benchmark, in its own folder.
mkdir -p "$out/w1"
"$build/kard5_workload" "$refs" "$queries" "$out/w1" >"$out/kard5_workload.tsv"
w1=$(awk -F'\t' '$1 == "W1" { print $2 }' "$out/kard5_workload.tsv")

# The BibTeX file of the same references.
rm -rf "$out/csv" "$out/bib" && mkdir -p "$out/csv" "$out/bib"
"$k5tool" --dir "$out/csv" import --format csv "$refs" >"$out/csv-import.txt" 2>"$out/csv-import.err"
"$k5tool" --dir "$out/csv" export --format bibtex -o "$out/refs.bib" 2>/dev/null

# I1: the import of the BibTeX file.
t0=$(now)
"$k5tool" --dir "$out/bib" import "$out/refs.bib" >"$out/bib-import.txt" 2>"$out/bib-import.err"
t1=$(now)
i1=$(elapsed "$t0" "$t1")
added=$(sed -n 's/^\([0-9]*\) entries read, \([0-9]*\) added.*/\2/p' "$out/bib-import.txt")

# I2: the export, and pandoc reading the same file.
t0=$(now)
"$k5tool" --dir "$out/bib" export --format bibtex -o "$out/export.bib" 2>/dev/null
t1=$(now)
i2=$(elapsed "$t0" "$t1")
pandoc_s=""
if command -v pandoc >/dev/null 2>&1; then
    t0=$(now)
    pandoc -f bibtex -t csljson "$out/export.bib" -o "$out/pandoc.json"
    t1=$(now)
    pandoc_s=$(elapsed "$t0" "$t1")
fi

status=0
echo "N=$n seed=$seed"
printf 'W1\t%s\tADD path, %s records\n' "$w1" "$n"
printf 'I1\t%s\tk5tool import of refs.bib, %s added; ratio to W1 %s (at most 1.5)\n' "$i1" "$added" \
    "$(python3 -c "print(round($i1 / $w1, 2))")"
[ "$added" = "$n" ] || { echo "I1: $added of $n records added" >&2; status=1; }
python3 -c "import sys; sys.exit(0 if $i1 <= 1.5 * $w1 else 1)" || status=1
if [ -n "$pandoc_s" ]; then
    printf 'I2\t%s\tk5tool export to BibTeX; pandoc -f bibtex -t csljson %s; ratio %s (below 1)\n' \
        "$i2" "$pandoc_s" "$(python3 -c "print(round($i2 / $pandoc_s, 3))")"
    python3 -c "import sys; sys.exit(0 if $i2 < $pandoc_s else 1)" || status=1
else
    printf 'I2\t%s\tk5tool export to BibTeX; pandoc not installed, no comparison\n' "$i2"
fi
exit $status
