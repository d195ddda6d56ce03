#!/usr/bin/env bash
# The hook of .pre-commit-hooks.yaml under Debian's pre-commit, in scratch git repositories and with
# qzlex on PATH: commits of good .qz files pass (one of them named like an option, and a file that is
# no .qz file is not checked), and a commit whose staged .qz file has a lexical error is refused with
# qzlex's diagnostic, even when the working copy of that file was fixed after staging it.
# Usage: pre-commit-hook-test.sh QZLEX HOOKS-FILE WORK-DIR
set -euo pipefail
qzlex=$1
hooks_file=$2
work=$3

fail() {
    echo "pre-commit hook test: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/bin" "$work/home" "$work/hooks" "$work/project"
ln -s "$qzlex" "$work/bin/qzlex"
export PATH="$work/bin:$PATH" HOME="$work/home" PRE_COMMIT_HOME="$work/cache"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost

# The repository that offers the hook, as this project's does.
cd "$work/hooks"
git init -q
cp "$hooks_file" .pre-commit-hooks.yaml
git add .pre-commit-hooks.yaml
git commit -qm hooks
rev=$(git rev-parse HEAD)

# A project that uses it.
cd "$work/project"
git init -q
printf 'repos:\n  - repo: %s\n    rev: %s\n    hooks:\n      - id: qzlex\n' "$work/hooks" "$rev" >.pre-commit-config.yaml
pre-commit install >/dev/null

printf 'func <int> main() { return 40 + 2 }\n' >good.qz
printf 'x = 1\n' >-dash.qz
printf 'not qz: x =- 1\n' >notes.txt
git add .pre-commit-config.yaml good.qz -- -dash.qz notes.txt
git commit -m good >"$work/good.log" 2>&1 || fail "the good commit was refused: $(cat "$work/good.log")"
grep -q '^qzlex --check\.*Passed' "$work/good.log" || fail "the hook did not run: $(cat "$work/good.log")"

printf 'x =- 1\n' >bad.qz
git add bad.qz
printf 'x = -1\n' >bad.qz
if git commit -m bad >"$work/bad.log" 2>&1; then
    fail "the commit of a file with an error passed: $(cat "$work/bad.log")"
fi
grep -q '^qzlex --check\.*Failed' "$work/bad.log" || fail "the hook did not refuse: $(cat "$work/bad.log")"
grep -qF "bad.qz:1:3: error: unknown operator '=-'" "$work/bad.log" || fail "no diagnostic shown: $(cat "$work/bad.log")"
[ "$(git rev-list --count HEAD)" = 1 ] || fail "the refused commit was made"
[ "$(cat bad.qz)" = 'x = -1' ] || fail "the working copy of bad.qz was not restored"
echo "pre-commit hook test passed"
