#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a bounded time, starting from
# the seed corpus under fuzz/corpus. Fails on any finding; the input that caused it is kept under
# build/fuzz/findings/<target>/. Ends with the number of inputs each target executed. Targets run side
# by side, as many at a time as there are cores for their processes (FUZZ_PARALLEL overrides).
#
#   scripts/fuzz.sh                      # every target, 60 s each
#   FUZZ_SECONDS=3600 scripts/fuzz.sh tokenize_fuzzer
#   FUZZ_JOBS=4 FUZZ_SECONDS=600 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-131072}
parallel=${FUZZ_PARALLEL:-$(($(nproc) / jobs > 0 ? $(nproc) / jobs : 1))}
root=$(pwd)

# The stacks of an allocation and of its release are left out of a finding's report: recording them on
# every allocation costs the JSON-heavy target a sixth to a quarter of its speed. Replaying the finding
# (build/fuzz/fuzz/<target> <file>) shows them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# Inputs that reach the 65,535-byte limit of a token, or 65,536 lines, made here rather than kept
# in the repository.
long_seeds() {
    local target=$1 dir=$2 letters digits
    letters=$(head -c 65536 /dev/zero | tr '\0' 'a')
    digits=$(head -c 65536 /dev/zero | tr '\0' '7')
    case $target in
    tokenize_fuzzer)
        printf '%s' "${letters:1}" >"$dir/letters-65535"
        printf '%s' "$letters" >"$dir/letters-65536"
        printf '%s' "${digits:1}" >"$dir/digits-65535"
        printf 'x = "%s"' "${letters:1}" >"$dir/literal-65535"
        printf 'x = "%s"' "$letters" >"$dir/literal-65536"
        printf 'x = "%s#%s"' "${letters:30000}" "${letters:30000}#" >"$dir/literal-with-comment"
        ;;
    scanner_fuzzer)
        # Scanning goes on after each of these, so each is followed by more to scan.
        printf '%s 1 %s ^' "$letters" "$digits" >"$dir/too-long-runs"
        printf 'x = "%s" y "%s" "' "$letters" "${letters:1}" >"$dir/too-long-literal-then-more"
        printf '"%s#"#%s" x' "${letters:30000}" "${letters:30001}" >"$dir/long-literal-with-comment"
        { head -c 70000 /dev/zero | tr '\0' '^'; printf ' x #%s# +-' "$letters"; } >"$dir/long-invalid-run"
        { head -c 65536 /dev/zero | tr '\0' '+'; printf ' a'; } >"$dir/long-operator-run"
        ;;
    diagnostic_fuzzer)
        printf '%s ^' "${letters:8}" >"$dir/invalid-at-column-65531"
        { printf 'x\n\t'; printf '%s' "${letters:4}"; printf '\xe2\x82\xac=-'; } >"$dir/unknown-after-long-line"
        ;;
    location_fuzzer)
        # The first four bytes choose the index, here the end of the text that follows them.
        { printf '\x02\x00\x02\x00'; head -c 65537 /dev/zero | tr '\0' '\n'; } >"$dir/lines-65537"
        { printf '\x00\x00\x04\x00'; printf '%s%s' "$letters" "$letters"; } >"$dir/columns-131072"
        ;;
    esac
}

# One run of a target: its phase name, seconds, max_len, then the corpus directories. libFuzzer's
# output goes to build/fuzz/logs/<target>-<phase>/run.log, of which only the closing lines are shown;
# a finding shows the whole log. With -jobs, each worker also leaves its fuzz-<n>.log there, and
# run.log repeats each of them as the worker ends.
fuzz_run() {
    local target=$1 phase=$2 time=$3 len=$4 findings=$root/build/fuzz/findings/$1
    local logs=$root/build/fuzz/logs/$1-$2 status=0
    shift 4
    local options=(-max_total_time="$time" -max_len="$len" -timeout=20 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$findings/")
    local dict=fuzz/${target%_fuzzer}.dict
    if [ "$target" = scanner_fuzzer ]; then
        dict=fuzz/tokenize.dict # the same language
    fi
    if [ -f "$dict" ]; then
        options+=(-dict="$root/$dict")
    fi
    if [ "$jobs" -gt 1 ]; then
        options+=(-jobs="$jobs" -workers="$jobs")
    fi
    mkdir -p "$findings"
    rm -rf "$logs"
    mkdir -p "$logs"
    touch "$logs/started"
    printf '\n--- %s, %s inputs: %s s, -max_len=%s\n' "$target" "$phase" "$time" "$len"
    (cd "$logs" && "$root/build/fuzz/fuzz/$target" "${options[@]}" "$@") >"$logs/run.log" 2>&1 || status=$?

    # Workers started with -jobs leave their findings in the artifact directory but not always in
    # the parent's exit status, so a new artifact is a finding too.
    local new_findings
    new_findings=$(find "$findings" -type f -newer "$logs/started")
    if [ "$status" -ne 0 ] || [ -n "$new_findings" ]; then
        cat "$logs/run.log" >&2
        echo "$target: finding (exit $status), see $findings/:" >&2
        echo "$new_findings" >&2
        exit 1
    fi
    grep -E '^(Done [0-9]+ runs|stat::)' "$logs/run.log" || true
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/run.log" | awk '{ n += $1 } END { print n + 0 }')
    printf '%s, %s inputs: %s executions\n' "$target" "$phase" "$runs"
    echo "$runs" >>"$root/build/fuzz/logs/$target.executions"
}

# Each target first on short inputs, where it runs fast and finds most paths, then on inputs up to
# max_len that start from the long seeds, for half the time each.
short_seconds=$(((seconds + 1) / 2))
long_seconds=$((seconds / 2 > 0 ? seconds / 2 : 1))
fuzz_target() {
    local target=$1
    local seeds=fuzz/corpus/${target%_fuzzer}
    local corpus=build/fuzz/corpus/$target # grows run after run; the repository keeps only the seeds
    local long=build/fuzz/corpus-long/$target
    mkdir -p "$corpus" "$long"
    rm -f "$root/build/fuzz/logs/$target.executions"
    long_seeds "$target" "$long"
    fuzz_run "$target" short "$short_seconds" 4096 "$root/$corpus" "$root/$seeds"
    fuzz_run "$target" long "$long_seconds" "$max_len" "$root/$corpus" "$root/$long"
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in build/fuzz/fuzz/*_fuzzer; do
        targets+=("$(basename "$binary")")
    done
fi

# The targets in groups of $parallel at a time; each one's output is shown once it ends, in order.
mkdir -p build/fuzz/logs
for ((first = 0; first < ${#targets[@]}; first += parallel)); do
    group=("${targets[@]:first:parallel}")
    if [ ${#group[@]} -eq 1 ]; then
        fuzz_target "${group[0]}"
        continue
    fi
    pids=()
    failed=0
    for target in "${group[@]}"; do
        (fuzz_target "$target") >"build/fuzz/logs/$target.out" 2>&1 &
        pids+=($!)
    done
    for i in "${!group[@]}"; do
        wait "${pids[$i]}" || failed=1
        cat "build/fuzz/logs/${group[$i]}.out"
    done
    [ "$failed" -eq 0 ] || exit 1
done

echo
echo "Executions per target, no finding:"
for target in "${targets[@]}"; do
    printf '  %-20s %12s\n' "$target" "$(awk '{ n += $1 } END { print n + 0 }' "build/fuzz/logs/$target.executions")"
done
