#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a bounded time, starting from
# the seed corpus under fuzz/corpus. Fails on any finding; the input that caused it is kept under
# build/fuzz/findings/<target>/.
#
#   scripts/fuzz.sh                      # every target, 60 s each
#   FUZZ_SECONDS=3600 scripts/fuzz.sh tokenize_fuzzer
#   FUZZ_JOBS=4 FUZZ_SECONDS=600 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-131072}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Inputs at the 65,535-byte limit of a token, made here rather than kept in the repository.
long_seeds() {
    local dir=$1 letters digits
    letters=$(head -c 65536 /dev/zero | tr '\0' 'a')
    digits=$(head -c 65536 /dev/zero | tr '\0' '7')
    printf '%s' "${letters:1}" >"$dir/letters-65535"
    printf '%s' "$letters" >"$dir/letters-65536"
    printf '%s' "${digits:1}" >"$dir/digits-65535"
    printf 'x = "%s"' "${letters:1}" >"$dir/literal-65535"
    printf 'x = "%s"' "$letters" >"$dir/literal-65536"
    printf 'x = "%s#%s"' "${letters:30000}" "${letters:30000}#" >"$dir/literal-with-comment"
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in build/fuzz/fuzz/*_fuzzer; do
        targets+=("$(basename "$binary")")
    done
fi

for target in "${targets[@]}"; do
    seeds=fuzz/corpus/${target%_fuzzer}
    corpus=build/fuzz/corpus/$target # grows run after run; the repository keeps only the seeds
    findings=build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    [ "$target" = tokenize_fuzzer ] && long_seeds "$corpus"
    dict=()
    [ -f "fuzz/${target%_fuzzer}.dict" ] && dict=("-dict=fuzz/${target%_fuzzer}.dict")

    printf '\n--- %s: %s s, -max_len=%s\n' "$target" "$seconds" "$max_len"
    options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}")
    if [ "$jobs" -gt 1 ]; then
        options+=(-jobs="$jobs" -workers="$jobs")
    fi
    if ! "build/fuzz/fuzz/$target" "${options[@]}" "$corpus" "$seeds"; then
        echo "$target: finding, see $findings/" >&2
        exit 1
    fi
done
