// qzlex's problem matcher (editors/problem-matcher/qzlex.json), run with JavaScript's own regular
// expressions as CI runners and editors run it, on qzlex's text diagnostics: the problems it finds
// must be exactly the lexical errors that qzlex's JSON output lists, never a line of an excerpt or a
// caret. Run as
//   QZLEX_PATH=... QZ_MATCHER=.../qzlex.json QZ_WORK_DIR=... node --test problem-matcher.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { requiredEnvironment } from '../../support/environment.mjs';

const qzlex = requiredEnvironment('QZLEX_PATH');
const workDir = requiredEnvironment('QZ_WORK_DIR');
const matcher = JSON.parse(readFileSync(requiredEnvironment('QZ_MATCHER'), 'utf8')).problemMatcher;

// The problems that the matcher's patterns find in a text. Every line is tried as the first of a run
// of consecutive lines, one per pattern, whether or not an earlier run took it: the most a runner
// could find, so that a line of an excerpt or a caret that passed for a diagnostic would show.
function problems(text) {
    assert.equal(matcher.length, 1);
    const { owner, pattern: patterns } = matcher[0];
    assert.equal(owner, 'qzlex');
    const expressions = patterns.map((pattern) => new RegExp(pattern.regexp));
    const lines = text.split('\n');
    const found = [];
    for (let start = 0; start + patterns.length <= lines.length; start += 1) {
        const matches = expressions.map((expression, i) => expression.exec(lines[start + i]));
        if (matches.every((match) => match !== null)) {
            const problem = {};
            patterns.forEach((pattern, i) => {
                for (const key of ['file', 'line', 'column', 'severity', 'message']) {
                    if (pattern[key] !== undefined) {
                        problem[key] = matches[i][pattern[key]];
                    }
                }
            });
            found.push(problem);
        }
    }
    return found;
}

function runQzlex(args) {
    const result = spawnSync(qzlex, args, { cwd: workDir, encoding: 'utf8', maxBuffer: 1 << 26 });
    assert.equal(result.error, undefined);
    return result;
}

// The lexical errors of the files as qzlex's JSON lists them, as problems; at most `limit` a file.
function expectedProblems(files, limit = Infinity) {
    const documents = JSON.parse(runQzlex(['--format=json', '--check', '--', ...files]).stdout);
    return documents.flatMap((document) => (document.errors ?? []).slice(0, limit).map((error) => ({
        file: document.path, line: String(error.line), column: String(error.column), severity: 'error',
        message: error.message,
    })));
}

// Sources with every lexical error that fits in a test (a source of 4 GiB does not), tabs, multi-byte
// text before errors, a line that reads like a diagnostic and one that reads like a caret line, in
// paths with spaces; a good file and one that cannot be read come along.
const sources = {
    'kinds.qz': `x = 1 ; y\nz =- 2\n${'a'.repeat(70000)} = 3\nw = "never closed\n`,
    'with spaces/tabs and text.qz': '\tint x =- 1\n\t\t\treturn ! 2\n"é漢😀" ; "e\u0301" & 1\n# é 漢 # ^\n',
    'with spaces/look-alikes.qz': 'a:1:2: error: b ;\n\t^~\n  ^\n',
    'good.qz': 'func <int> main() { return 40 + 2 }\n',
};

function writeSources() {
    rmSync(workDir, { recursive: true, force: true });
    for (const [name, text] of Object.entries(sources)) {
        mkdirSync(join(workDir, dirname(name)), { recursive: true });
        writeFileSync(join(workDir, name), text);
    }
    return [...Object.keys(sources), 'missing.qz'];
}

test('the matcher finds every lexical error of qzlex --check and nothing else', () => {
    const files = writeSources();
    const expected = expectedProblems(files);
    assert.equal(expected.length, 12);
    const result = runQzlex(['--check', '--max-errors=0', '--color=never', '--', ...files]);
    assert.equal(result.status, 2);
    assert.match(result.stderr, /qzlex: error: cannot read 'missing.qz'/);
    assert.deepEqual(problems(result.stderr), expected);
});

test('the matcher skips the note of errors not shown', () => {
    const files = writeSources();
    const result = runQzlex(['--check', '--max-errors=1', '--', ...files]);
    assert.match(result.stderr, /note: \d+ more errors not shown/);
    assert.deepEqual(problems(result.stderr), expectedProblems(files, 1));
});

test('the matcher finds the diagnostics among the tokens of the good files, with both streams in one', () => {
    const files = writeSources();
    const result = spawnSync('sh', ['-c', '"$0" -- "$@" 2>&1', qzlex, ...files], { cwd: workDir, encoding: 'utf8',
        maxBuffer: 1 << 26 });
    assert.deepEqual(problems(result.stdout), expectedProblems(files, 20));
});
