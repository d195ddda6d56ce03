#!/usr/bin/env bash
# Runs the delivered programs under valgrind's memcheck over their usual inputs. Each run must end
# with the same exit status and the same output as without valgrind, and with no memory error and
# no leak; valgrind reports either with its own exit status, which no program here uses.
set -euo pipefail
cd "$(dirname "$0")/.."

valgrind_status=99
build=build/${VALGRIND_PRESET:-dev}

cmake --preset "${VALGRIND_PRESET:-dev}" >/dev/null
cmake --build --preset "${VALGRIND_PRESET:-dev}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# Output with the test runner's timings taken out, which differ from run to run.
same_output() { cmp -s <(sed -E 's/\([0-9]+ ms( total)?\)//' "$1") <(sed -E 's/\([0-9]+ ms( total)?\)//' "$2"); }

# check NAME EXPECTED_STATUS PROGRAM [ARGS...]; standard input is $CHECK_INPUT (default /dev/null)
check() {
    local name=$1 expected=$2 status=0 plain=0 input=${CHECK_INPUT:-/dev/null}
    shift 2
    "$@" <"$input" >"$scratch/plain.out" 2>"$scratch/plain.err" || plain=$?
    valgrind --quiet --error-exitcode=$valgrind_status --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
        --log-file="$scratch/valgrind.log" "$@" <"$input" >"$scratch/checked.out" 2>"$scratch/checked.err" || status=$?
    if [ "$status" -eq "$expected" ] && [ "$plain" -eq "$expected" ] && [ ! -s "$scratch/valgrind.log" ] &&
        same_output "$scratch/plain.out" "$scratch/checked.out" && same_output "$scratch/plain.err" "$scratch/checked.err"; then
        echo "ok: $name (exit $status)"
        return
    fi
    echo "FAILED: $name: exit $status under valgrind, $plain without, $expected expected" >&2
    cat "$scratch/valgrind.log" >&2
    diff "$scratch/plain.out" "$scratch/checked.out" >&2 || true
    failures=$((failures + 1))
}

# The demonstration's failed division is its exit status 1.
check "example_use" 1 "$build/demo/example_use"
check "lexer_check" 0 "$build/tests/lexer/lexer_check" --gtest_brief=1

# qzlex: 0 when every file tokenizes, 1 for a lexical error, 2 for a file it cannot read.
printf 'func <int> f() {\n\treturn x =- 1\n}\n' >"$scratch/bad.qz"
check "qzlex, token dump" 0 "$build/tools/qzlex" examples/Fib.qz examples/LawsOfMath.qz
check "qzlex --format json" 0 "$build/tools/qzlex" --format json examples/Fib.qz examples/LawsOfMath.qz
check "qzlex --check" 0 "$build/tools/qzlex" --check examples/Fib.qz examples/LawsOfMath.qz
check "qzlex, a lexical error" 1 "$build/tools/qzlex" --color always examples/Fib.qz "$scratch/bad.qz"
check "qzlex --format json, a lexical error" 1 "$build/tools/qzlex" --format json "$scratch/bad.qz"
check "qzlex, a missing file" 2 "$build/tools/qzlex" examples/Fib.qz "$scratch/missing.qz"

# qzls: a scripted session over every method it offers, bad messages included; then a header that
# cannot be parsed. 0 after shutdown and exit, 1 for the broken stream.
frame() { LC_ALL=C; printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
uri='"textDocument":{"uri":"file:///v.qz"'
{
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}}}}'
    frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{'"$uri"',"languageId":"qz","version":1,"text":"func <int> f() {\r\n\treturn x =- 1 # caf\u00e9 \ud83d\ude00 #\n}\n\"open"}}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{'"$uri"',"version":2},"contentChanges":[{"range":{"start":{"line":1,"character":10},"end":{"line":1,"character":12}},"text":"-"}]}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/semanticTokens/full","params":{'"$uri"'}}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"textDocument/semanticTokens/range","params":{'"$uri"'},"range":{"start":{"line":0,"character":3},"end":{"line":2,"character":1}}}}'
    frame '{"jsonrpc":"2.0","id":4,"method":"textDocument/foldingRange","params":{'"$uri"'}}}'
    frame '{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{}}'
    frame '{"jsonrpc":"2.0","id":6,'
    frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didClose","params":{'"$uri"'}}}'
    frame '{"jsonrpc":"2.0","id":7,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$scratch/session"
CHECK_INPUT="$scratch/session" check "qzls, a scripted session" 0 "$build/qzls/qzls"
printf 'Content-Length: twelve\r\n\r\n{}' >"$scratch/broken"
CHECK_INPUT="$scratch/broken" check "qzls, a broken header" 1 "$build/qzls/qzls"
check "qzls --version" 0 "$build/qzls/qzls" --version

[ "$failures" -eq 0 ] || exit 1
