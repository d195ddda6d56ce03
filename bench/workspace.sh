#!/usr/bin/env bash
# qzls's workspace report against `qzlex --check` over the same generated folder: FILES files (default
# 10,000) of FILE_BYTES bytes (default 10 KiB) in folders of a hundred, one in ten of them with lexical
# errors. Builds both programs in Release (the bench preset), then times, ROUNDS times (default 5) and
# interleaved, `qzlex --check` over every file and a qzls session that asks `workspace/diagnostic` once
# for the folder, each pinned to CPU BENCH_CPU (default: the last one), and prints the medians and
# their ratio. Checks that the report holds every file and the diagnostics of the ones with errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target qzlex qzls --parallel "${JOBS:-3}" >/dev/null
bin=build/bench/tools
qzls=$PWD/build/bench/qzls/qzls
qzlex=$PWD/$bin/qzlex
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
files="${FILES:-10000}"
bytes="${FILE_BYTES:-10240}"
rounds="${ROUNDS:-5}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

node --input-type=module - "$work/ws" "$files" "$bytes" <<'JS'
import fs from 'node:fs';
const [folder, count, size] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
for (let i = 0; i < count; ++i) {
    const dir = `${folder}/part${String(Math.floor(i / 100)).padStart(3, '0')}`;
    if (i % 100 === 0) fs.mkdirSync(dir, { recursive: true });
    let text = `# generated file ${i} #\n`;
    for (let k = 0; text.length < size - 200; ++k) {
        const n = i * 1000 + k;
        text += `func <int> f${'abcdefghij'[k % 10]}(int n) {\n    if (n == ${n}) { return ${n % 97} }\n` +
            `    # a comment over\n      two lines #\n    total = n * ${k} + ${n % 13}\n` +
            `    label = "text ${n}"\n    return f(n - 1) + total\n}\n`;
        if (i % 10 === 0 && k % 8 === 3) text += 'x =- 1 ; y\n';
    }
    fs.writeFileSync(`${dir}/file${i}.qz`, text.padEnd(size - 1, ' ') + '\n');
}
JS

# The session: initialize with the folder as the root, the report, shutdown and exit.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
export LC_ALL=C
{
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"file://'"$work"'/ws","capabilities":{"textDocument":{"diagnostic":{}}}}}'
    frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"workspace/diagnostic","params":{"previousResultIds":[]}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$work/session"

cd "$work/ws"
mapfile -t paths < <(find . -name '*.qz' | sort)
now() { date +%s%N; }
qzlexTimes=()
qzlsTimes=()
for ((round = 0; round < rounds; ++round)); do
    start=$(now)
    taskset -c "$cpu" "$qzlex" --check -- "${paths[@]}" >"$work/qzlex.out" 2>&1 || [ $? -eq 1 ]
    middle=$(now)
    taskset -c "$cpu" "$qzls" <"$work/session" >"$work/qzls.out" 2>"$work/qzls.err"
    end=$(now)
    qzlexTimes+=($(((middle - start) / 1000)))
    qzlsTimes+=($(((end - middle) / 1000)))
done

reported=$(grep -o '"kind":"full"' "$work/qzls.out" | wc -l)
withErrors=$(grep -o '"code":"UnknownSymbolOrOperand"' "$work/qzls.out" | wc -l)
[ "$reported" -eq "$files" ] || { echo "the report holds $reported files of $files" >&2; exit 1; }
[ "$withErrors" -gt 0 ] || { echo "the report holds no diagnostics" >&2; exit 1; }

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
qzlexMedian=$(median "${qzlexTimes[@]}")
qzlsMedian=$(median "${qzlsTimes[@]}")
echo "CPU $cpu, $files files of $bytes bytes, $rounds rounds (microseconds: qzlex ${qzlexTimes[*]}; qzls ${qzlsTimes[*]})"
echo "qzlex --check:        median $qzlexMedian us"
echo "qzls workspace report: median $qzlsMedian us ($withErrors diagnostics)"
awk -v a="$qzlsMedian" -v b="$qzlexMedian" 'BEGIN { printf "ratio qzls / qzlex:   %.2f\n", a / b }'
