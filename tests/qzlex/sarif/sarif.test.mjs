// qzlex --format=sarif: its logs pass Microsoft's SARIF validator (npm @microsoft/sarif-multitool, pinned
// in package-lock.json here) with no error and no warning, and their regions, URIs, notifications and
// exit statuses are read back and checked against the source bytes and qzlex's JSON output. Run as
//   QZLEX_PATH=... QZ_SARIF_VALIDATOR=.../Sarif.Multitool QZ_EXAMPLES=.../examples QZ_WORK_DIR=... \
//   node --test sarif.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { requiredEnvironment } from '../../support/environment.mjs';

const qzlex = requiredEnvironment('QZLEX_PATH');
const validator = requiredEnvironment('QZ_SARIF_VALIDATOR');
const examples = requiredEnvironment('QZ_EXAMPLES');
const workDir = requiredEnvironment('QZ_WORK_DIR');
const lexemeDump = requiredEnvironment('QZ_LEXEME_DUMP');

rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });

function write(path, bytes) {
    const full = join(workDir, path);
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, bytes);
    return path;
}

const files = {
    good: write('good.qz', 'func <int> f ( x ) { return x }\n'),
    everyKind: write('every kind.qz', [
        'x = 1 ;',                       // InvalidCharacter
        'y =- 2',                        // UnknownSymbolOrOperand
        `z = ${'a'.repeat(70000)} _`,    // TokenTooLong, then an error after it on its line
        'w = ^^^ v',                     // InvalidCharacter: the whole run of three
        `t = "${'b'.repeat(40000)}`,     // TokenTooLong: a literal over two lines, through its quote
        `${'c'.repeat(30000)}" ;`,
        's = "never closed',             // UnterminatedStringLiteral, to the end of its line
        'more',
    ].join('\n')),
    multiByte: write('multi-byte.qz', [
        '"é" ;',                         // two bytes, one UTF-16 unit
        '#漢字# =-',                     // three bytes, one unit each
        '"😀" _ "😀😀" ;',              // four bytes, two units (a surrogate pair)
        '"e\u0301" ;',                   // a combining mark: its own unit
        '\t"\u{10348}" x ;',             // a tab is one unit; another character outside the BMP
        'a ;\r\nb ;',                    // CRLF ends a line
        'c ;\rd ;',                      // so does a lone CR, as SARIF counts lines
        '"x\u2028y" ;',                  // U+2028 ends no line
        '; \u00e9\u0301',                // an invalid character that is a combining mark
    ].join('\n')),
    spaced: write('dir with spaces/naïve #1 100%.qz', 'a ; b'),
    tooLarge: write('too-large.qz', ''),
};
truncateSync(join(workDir, files.tooLarge), 2 ** 32);  // sparse: refused from its size alone
const missing = 'no such file.qz';

function runQzlex(args, cwd = workDir) {
    const result = spawnSync(qzlex, args, { cwd, maxBuffer: 1 << 28 });
    assert.equal(result.error, undefined);
    return { status: result.status, stdout: result.stdout.toString('utf8'), stderr: result.stderr.toString('utf8') };
}

// The scanner's lexemes of a file, as qz_lexeme_dump prints them: {kind, type | reason, index, length, ...}.
function readLexemes(path) {
    const result = spawnSync(lexemeDump, [path], { encoding: 'utf8', maxBuffer: 1 << 28 });
    assert.equal(result.status, 0, result.stderr);
    return result.stdout.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

function sarif(args, cwd = workDir) {
    const result = runQzlex(['--format=sarif', ...args], cwd);
    return { ...result, log: JSON.parse(result.stdout) };
}

test('the validator reports no error and no warning on the logs', () => {
    const exampleFiles = readdirSync(examples).filter((name) => name.endsWith('.qz')).map((name) => join(examples, name));
    assert.ok(exampleFiles.length >= 2);
    const logs = {
        examples: ['--', ...exampleFiles],
        'every-kind': ['--', files.everyKind, files.tooLarge],
        'multi-byte': ['--', files.multiByte],
        spaced: ['--', files.spaced],
        unreadable: ['--', missing, files.good],
    };
    const paths = Object.entries(logs).map(([name, args]) => {
        const result = runQzlex(['--format=sarif', ...args]);
        return write(`logs/${name}.sarif`, result.stdout);
    }).map((path) => join(workDir, path));
    const report = join(workDir, 'logs', 'validation.sarif');
    const run = spawnSync(validator, ['validate', '--level', 'Error;Warning', '--log', 'ForceOverwrite', '-o', report, ...paths],
                          { encoding: 'utf8' });
    assert.equal(run.error, undefined);
    assert.equal(run.status, 0, run.stdout + run.stderr);
    const findings = JSON.parse(readFileSync(report, 'utf8')).runs.flatMap((r) => r.results ?? [])
        .filter((result) => result.level !== 'note');
    assert.deepEqual(findings, [], run.stdout);
});

// The line (counting "\n", "\r\n" and a lone "\r" as line ends) and UTF-16 column of a byte index, both
// 1-based, and the index where that line's text ends.
function utf16Place(bytes, index) {
    let line = 1;
    let lineStart = 0;
    for (let at = 0; at < index; at += 1) {
        if (bytes[at] === 0x0a || (bytes[at] === 0x0d && bytes[at + 1] !== 0x0a)) {
            line += 1;
            lineStart = at + 1;
        }
    }
    let lineEnd = index;
    while (lineEnd < bytes.length && bytes[lineEnd] !== 0x0a && bytes[lineEnd] !== 0x0d) {
        lineEnd += 1;
    }
    return { line, column: units(bytes, lineStart, index) + 1, lineEnd };
}

const units = (bytes, from, to) => bytes.subarray(from, to).toString('utf8').length;

// Where the bytes that an error of qzlex's JSON covers end: where the scanner's error lexeme there ends
// (qz_lexeme_dump's), but for a literal never closed, at the first line break after its quote.
function offendingEnd(bytes, error, lexemes) {
    if (error.reason === 'UnterminatedStringLiteral') {
        return utf16Place(bytes, error.index).lineEnd;
    }
    const lexeme = lexemes.find((candidate) => candidate.kind === 'Error' && candidate.index === error.index);
    assert.ok(lexeme, `no error lexeme at ${error.index}`);
    return lexeme.index + lexeme.length;
}

test('each result is a lexical error of the JSON output at its UTF-16 region', () => {
    for (const file of [files.everyKind, files.multiByte, files.spaced]) {
        const bytes = readFileSync(join(workDir, file));
        const errors = JSON.parse(runQzlex(['--format=json', '--check', '--', file]).stdout)[0].errors;
        const lexemes = readLexemes(join(workDir, file));
        const { log, status } = sarif(['--', file]);
        assert.equal(status, 1);
        const [run] = log.runs;
        assert.equal(run.results.length, errors.length, file);
        run.results.forEach((result, i) => {
            const error = errors[i];
            const start = utf16Place(bytes, error.index);
            const end = utf16Place(bytes, offendingEnd(bytes, error, lexemes));
            assert.equal(result.ruleId, error.reason);
            assert.equal(run.tool.driver.rules[result.ruleIndex].id, error.reason);
            assert.equal(result.level, 'error');
            assert.equal(result.message.text, error.message);
            assert.deepEqual(result.locations[0].physicalLocation.region,
                             { startLine: start.line, startColumn: start.column, endLine: end.line, endColumn: end.column },
                             `${file}: ${JSON.stringify(error)}`);
        });
    }
});

test('the tool has its version and a rule with a description for every lexical error reason', () => {
    const { driver } = sarif(['--', files.good]).log.runs[0].tool;
    const version = runQzlex(['--version']).stdout.trim();
    assert.equal(`${driver.name} ${driver.version}`, version);
    assert.deepEqual(driver.rules.map((rule) => rule.id),
                     ['InvalidCharacter', 'UnterminatedStringLiteral', 'UnknownSymbolOrOperand', 'TokenTooLong', 'SourceTooLarge']);
    for (const rule of driver.rules) {
        assert.ok(rule.shortDescription.text.length > 10, rule.id);
    }
});

// Where an artifact location points, as a SARIF viewer resolves it.
function resolved(location, run) {
    if (location.uriBaseId === undefined) {
        assert.match(location.uri, /^file:\/\/\//);
        return fileURLToPath(location.uri);
    }
    assert.equal(location.uriBaseId, '%SRCROOT%');
    assert.doesNotMatch(location.uri, /^[a-z]+:/);
    return fileURLToPath(new URL(location.uri, run.originalUriBaseIds['%SRCROOT%'].uri));
}

test('files under the working directory are relative to %SRCROOT%, others absolute file: URIs, all percent-encoded', () => {
    const cwd = join(workDir, 'dir with spaces');
    const given = [
        'naïve #1 100%.qz',                    // relative, under it
        join(cwd, 'naïve #1 100%.qz'),         // absolute, under it
        `../${files.everyKind}`,               // relative, outside it
        join(workDir, '.', files.multiByte),   // absolute, outside it
    ];
    const { log } = sarif(['--', ...given], cwd);
    const [run] = log.runs;
    assert.equal(fileURLToPath(run.originalUriBaseIds['%SRCROOT%'].uri), `${cwd}/`);
    const byFile = new Map();
    for (const result of run.results) {
        const location = result.locations[0].physicalLocation.artifactLocation;
        assert.doesNotMatch(location.uri, /[ #\u{80}-\u{10ffff}]/u, 'a space, "#" or non-ASCII text left raw');
        byFile.set(resolved(location, run), location);
    }
    assert.deepEqual([...byFile.keys()], [...new Set(given.map((path) => resolve(cwd, path)))]);
    assert.deepEqual([...byFile.values()].map((location) => location.uriBaseId),
                     ['%SRCROOT%', undefined, undefined]);
    assert.equal(byFile.get(join(cwd, 'naïve #1 100%.qz')).uri, 'na%C3%AFve%20%231%20100%25.qz');
});

test('an unreadable file is a tool execution notification, not a result, and exits with 2', () => {
    const { log, status, stderr } = sarif(['--', files.good, missing]);
    assert.equal(status, 2);
    assert.match(stderr, /cannot read 'no such file.qz': No such file or directory/);
    const [run] = log.runs;
    assert.deepEqual(run.results, []);
    const [invocation] = run.invocations;
    assert.equal(invocation.executionSuccessful, false);
    assert.equal(invocation.toolExecutionNotifications.length, 1);
    const [notification] = invocation.toolExecutionNotifications;
    assert.equal(notification.level, 'error');
    assert.equal(notification.message.text, "cannot read 'no such file.qz': No such file or directory");
    assert.equal(resolved(notification.locations[0].physicalLocation.artifactLocation, run), join(workDir, missing));
});

test('a source too large is a result at its first character', () => {
    const { log, status } = sarif(['--', files.tooLarge]);
    assert.equal(status, 1);
    const [result] = log.runs[0].results;
    assert.equal(result.ruleId, 'SourceTooLarge');
    assert.deepEqual(result.locations[0].physicalLocation.region, { startLine: 1, startColumn: 1, endLine: 1, endColumn: 1 });
});

test('exit statuses are those of the other formats, and --max-errors cuts the diagnostics only', () => {
    const clean = sarif(['--', files.good, join(examples, 'Fib.qz')]);
    assert.equal(clean.status, 0);
    assert.deepEqual(clean.log.runs[0].results, []);
    assert.equal(clean.log.runs[0].invocations[0].executionSuccessful, true);
    assert.equal(clean.stderr, '');

    const all = sarif(['--', files.multiByte]);
    const cut = sarif(['--max-errors=1', '--column-unit=display', '--', files.multiByte]);
    assert.equal(cut.status, 1);
    assert.ok(all.log.runs[0].results.length > 5);
    assert.deepEqual(cut.log, all.log);
    assert.equal(cut.stderr.split('\n').filter((line) => line.includes(': error: ')).length, 1);
    assert.match(cut.stderr, /more errors not shown/);

    for (const given of [[files.good], [files.good, files.everyKind], [files.everyKind, missing]]) {
        const statuses = ['text', 'json', 'sarif'].map((format) => runQzlex([`--format=${format}`, '--', ...given]).status);
        assert.deepEqual(statuses, Array(3).fill(statuses[0]), given.join(' '));
    }
    assert.equal(runQzlex(['--format=sarif', '--max-errors=x', files.good]).status, 2);
});
