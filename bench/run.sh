#!/usr/bin/env bash
# Builds the benchmarks in Release with g++, runs them pinned to one CPU, and draws the throughput
# table of the summary as a bar chart.
#   bench/run.sh                                   everything, with the ratio summary at the end
#   bench/run.sh --benchmark_filter=TokenizeFile   any Google Benchmark flag is passed on
# BENCH_CPU picks the CPU (default: the last one); JOBS the build's parallelism (default 4). The
# output is kept in build/bench/bench-output.txt and the chart written to build/bench/throughput.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target lexer_bench --parallel "${JOBS:-4}"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
output=build/bench/bench-output.txt
echo "Pinned to CPU $cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(g++ --version | head -1)"
taskset -c "$cpu" build/bench/bench/lexer_bench "$@" | tee "$output"
if grep -q 'throughput in MB/s' "$output"; then
    bench/chart.sh "$output" build/bench/throughput.svg
fi
