#!/bin/sh
# The benchmark's correctness check (no timing): a 300-record workload from the generator,
# run with the default page stack and again with six buffers and the counted flush, must
# give the counts the generator expects: every W3 and W4 query its expected count, key 4
# and the term list the generator's entries and distinct terms, W5 every record once.
#   check_counts.sh KARD5_WORKLOAD PYTHON3 GEN_REFS.PY WORKDIR
set -eu
[ $# -eq 4 ] || { echo "usage: $0 KARD5_WORKLOAD PYTHON3 GEN_REFS.PY WORKDIR" >&2; exit 2; }
workload=$1 python=$2 gen=$3 dir=$4
n=300 prefixes=200
mkdir -p "$dir"
"$python" "$gen" -n $n --seed 7 -o "$dir/refs.txt" --queries "$dir/queries.txt" --w3 $prefixes \
    2>"$dir/generator.txt"

# The generator's summary: "key4: entries=E distinct_terms=T", "W3: prefixes=P expected_matches=M".
value() { sed -n "s/.*$1=\([0-9]*\).*/\1/p" "$dir/generator.txt" | head -n 1; }
entries=$(value entries) terms=$(value distinct_terms) matches=$(value expected_matches)
[ -n "$entries" ] && [ -n "$terms" ] && [ -n "$matches" ] ||
    { echo "no summary from the generator:" >&2; cat "$dir/generator.txt" >&2; exit 1; }

failures=0
# expect PHASE KEY VALUE: the phase line's detail holds KEY=VALUE.
expect() {
    got=$(awk -F '\t' -v p="$1" '$1 == p { print $3 }' "$out" | tr ' ' '\n' |
          sed -n "s/^$2=//p")
    if [ "$got" != "$3" ]; then
        echo "FAIL ($label) $1 $2: expected $3, got '${got}'" >&2
        failures=$((failures + 1))
    fi
}

for run in "default" "six-buffers"; do
    label=$run
    out="$dir/$run.tsv"
    mkdir -p "$dir/$run"
    case $run in
        default) "$workload" "$dir/refs.txt" "$dir/queries.txt" "$dir/$run" >"$out" ;;
        six-buffers) "$workload" --buffers 6 --w1-flush counted \
                         "$dir/refs.txt" "$dir/queries.txt" "$dir/$run" >"$out" ;;
    esac
    expect W1 records $n
    expect W1 key4_entries "$entries"
    expect W2 key1-3_entries "3x$n"
    expect W2 key4_entries "$entries"
    expect W3 queries $prefixes
    expect W3 matches "$matches"
    expect W3 mismatches 0
    expect W4 queries 20
    expect W4 mismatches 0
    expect R0 records $n
    expect S0 examined $n
    expect S0 end_of_file yes
    expect W5 records $n
    expect W6 terms "$terms"
    expect W6 entries "$entries"
done
# The listing does not depend on the page stack's size.
cmp -s "$dir/default/AUTHLIST.TXT" "$dir/six-buffers/AUTHLIST.TXT" ||
    { echo "FAIL: AUTHLIST.TXT differs between the two runs" >&2; failures=$((failures + 1)); }

[ $failures -eq 0 ] || exit 1
echo "workload counts as expected (N=$n, $prefixes prefixes, 20 texts, two page stack sizes)"
