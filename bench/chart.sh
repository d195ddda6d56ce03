#!/usr/bin/env bash
# Draws the throughput rows of a lexer_bench summary as a bar chart (SVG, with gnuplot): one group
# of bars per face, one bar per workload.
#   bench/chart.sh SUMMARY.txt CHART.svg
set -euo pipefail
summary="$1"
chart="$2"
data="$(mktemp)"
trap 'rm -f "$data"' EXIT

# Rows of the table: a face, then its MB/s in each workload that ran, in the order they came.
awk '
    /^ [^ ].*:$/ { workload = substr($0, 2, length($0) - 2) }
    /throughput in MB\/s \(median\):/ {
        workloads[++count] = workload
        for (i = 5; i < NF; i += 2) {
            if (!($i in seen)) { seen[$i] = 1; faces[++faceCount] = $i }
            value[$i, count] = $(i + 1)
        }
    }
    END {
        if (count == 0) { exit 1 }
        printf "face"
        for (w = 1; w <= count; ++w) printf "\t\"%s\"", workloads[w]
        printf "\n"
        for (f = 1; f <= faceCount; ++f) {
            printf "%s", faces[f]
            for (w = 1; w <= count; ++w) printf "\t%s", ((faces[f], w) in value) ? value[faces[f], w] : "NaN"
            printf "\n"
        }
    }' "$summary" >"$data" || { echo "chart.sh: no throughput rows in $summary" >&2; exit 1; }

columns=$(head -1 "$data" | awk -F'\t' '{ print NF }')
gnuplot <<GNUPLOT
set terminal svg size 900,420 dynamic font "sans,12" background "white"
set output "$chart"
set datafile separator "\t"
set title "Throughput, MB/s (median of the repetitions; higher is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set key outside top center horizontal
set ylabel "MB/s"
set yrange [0:*]
set grid ytics
set xtics rotate by -25
plot for [c=2:$columns] "$data" using c:xtic(1) title columnheader(c)
GNUPLOT
echo "Chart written to $chart"
