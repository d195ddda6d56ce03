// The WebAssembly module under Node's WASI against the native programs, on the example programs, the
// editor checks' tricky cases and generated corpus, and the fuzz seeds: its lexemes (kind, type or
// reason, bytes) equal qz_lexeme_dump's; its messages and error positions qzlex's (--format=json);
// a file's token types and their lines and byte columns qzlex's; and on valid UTF-8, its lines,
// columns and lengths in UTF-16 units those of JavaScript's own strings. The editor's path agrees
// with all that: a scan's spans and marks with the whole text's records (and, on valid UTF-8, with
// the strings' offsets), and the records of ranges of lexemes and diagnostics with those of the whole.

import assert from 'node:assert';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';
import { WASI } from 'node:wasi';

import { DiagnosticField, Field, Mark, Span, WasmLexer } from '../src/lexer.js';

const require = createRequire(import.meta.url);
const { analyse, writeInputs, requiredEnvironment } = require('../../editors/test/lexemes.js');

async function loadLexer() {
    const wasi = new WASI({ version: 'preview1', env: {} });
    const module = await WebAssembly.compile(fs.readFileSync(requiredEnvironment('QZ_WASM')));
    const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
    wasi.initialize(instance);
    return new WasmLexer(instance);
}

function qzlexJson(files) {
    const result = spawnSync(requiredEnvironment('QZLEX'), ['--format=json', '--color=never', '--', ...files],
        { encoding: 'utf8', maxBuffer: 1 << 30 });
    assert.ok(result.status === 0 || result.status === 1, result.stderr);
    return new Map(JSON.parse(result.stdout).map((file) => [file.path, file]));
}

function fuzzSeeds() {
    const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../fuzz/corpus');
    return fs.readdirSync(root).sort().flatMap((target) => fs.readdirSync(path.join(root, target)).sort()
        .map((name) => path.join(root, target, name)));
}

// For valid UTF-8: each lexeme's editor position and UTF-16 length, from the decoded string.
function positionsFromString(bytes, lexemes) {
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    const unitAtByte = new Uint32Array(bytes.length + 1);
    let byte = 0;
    let unit = 0;
    for (const character of text) {
        unitAtByte.fill(unit, byte, byte + Buffer.byteLength(character));
        byte += Buffer.byteLength(character);
        unit += character.length;
    }
    unitAtByte[byte] = unit;
    const lineStarts = [0];
    for (const match of text.matchAll(/\r\n|\r|\n/g)) lineStarts.push(match.index + match[0].length);
    const position = (offset) => {
        let line = 0;
        while (line + 1 < lineStarts.length && lineStarts[line + 1] <= offset) line += 1;
        return [line, offset - lineStarts[line]];
    };
    return {
        positions: lexemes.map(({ index, length }) => {
            const start = unitAtByte[index];
            const end = unitAtByte[index + length];
            return [...position(start), ...position(end), end - start];
        }),
        spans: lexemes.map(({ index, length }) => [unitAtByte[index], unitAtByte[index + length] - unitAtByte[index]]),
        offset: (line, column) => lineStarts[line] + column,
    };
}

// A scan of the same bytes as `result`: its spans and marks against the whole text's records, and
// qz_details's records of ranges (cut at odd sizes) against the same records in `result`. Returns
// the spans and the marks' [offset, end] for checks against the text.
function checkScan(lexer, bytes, result, file) {
    const scan = lexer.scan(bytes);
    assert.deepStrictEqual([scan.lexemeCount, scan.diagnosticCount], [result.lexemeCount, result.diagnosticCount], `counts of ${file}`);
    const spans = [];
    for (let i = 0; i < scan.lexemeCount; i += 1) {
        assert.deepStrictEqual([Span.kind, Span.code, Span.semantic].map((field) => scan.span(i, field)),
            [Field.kind, Field.code, Field.semantic].map((field) => result.word(i, field)), `span ${i} of ${file}`);
        spans.push([scan.span(i, Span.offset), scan.span(i, Span.length)]);
    }
    const marks = [];
    for (let d = 0; d < scan.diagnosticCount; d += 1) {
        const lexeme = scan.mark(d, Mark.lexeme);
        assert.strictEqual(lexeme, result.diagnosticWord(d, DiagnosticField.lexeme), `mark ${d} of ${file}`);
        assert.strictEqual(scan.mark(d, Mark.offset), scan.span(lexeme, Span.offset), `mark ${d} of ${file}`);
        marks.push([scan.mark(d, Mark.offset), scan.mark(d, Mark.offset) + scan.mark(d, Mark.length)]);
    }
    // Every field of the records; a message by its text, as its offset in the strings differs.
    const lexemeRecords = (from, first, count) => Array.from({ length: count * Field.words },
        (_, at) => from.word(first + Math.floor(at / Field.words), at % Field.words));
    const diagnosticFields = Array.from({ length: DiagnosticField.words }, (_, field) => field)
        .filter((field) => field !== DiagnosticField.message);
    const diagnosticRecords = (from, first, count) => Array.from({ length: count }, (_, d) => ({
        words: diagnosticFields.map((field) => from.diagnosticWord(first + d, field)), ...from.diagnostic(first + d),
    }));
    for (let first = 0, d = 0; first < scan.lexemeCount || d < scan.diagnosticCount; first += 7, d += 3) {
        const part = scan.details(first, 7, d, 3);
        const lexemes = Math.max(0, Math.min(7, scan.lexemeCount - first));
        const diagnostics = Math.max(0, Math.min(3, scan.diagnosticCount - d));
        assert.deepStrictEqual([part.lexemeCount, part.diagnosticCount], [lexemes, diagnostics], `ranges at ${first} of ${file}`);
        assert.deepStrictEqual(lexemeRecords(part, first, lexemes), lexemeRecords(result, first, lexemes), `lexemes from ${first} of ${file}`);
        assert.deepStrictEqual(diagnosticRecords(part, d, diagnostics), diagnosticRecords(result, d, diagnostics),
            `diagnostics from ${d} of ${file}`);
    }
    return { spans, marks };
}

function utf8Valid(bytes) {
    try {
        new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
        return true;
    } catch {
        return false;
    }
}

test('the WebAssembly lexer agrees with the native scanner and qzlex', async (t) => {
    const lexer = await loadLexer();
    const inputs = writeInputs(requiredEnvironment('QZ_WORK_DIR'));
    const groups = { ...inputs, 'fuzz seeds': fuzzSeeds() };
    const native = qzlexJson(Object.values(groups).flat());
    t.diagnostic(`first stage: ${lexer.scanPath()}`);
    for (const [group, files] of Object.entries(groups)) {
        const counts = { files: 0, lexemes: 0, messages: 0, positions: 0, dumpPositions: 0, scans: 0, spans: 0 };
        for (const file of files) {
            const { bytes, lexemes } = analyse(file);
            const result = lexer.lex(bytes);
            const ours = Array.from({ length: result.lexemeCount }, (_, i) => {
                const lexeme = result.lexeme(i);
                const name = lexeme.kind === 'token' ? { type: lexeme.type } : lexeme.kind === 'error' ? { reason: lexeme.reason } : {};
                return { kind: lexeme.kind, ...name, index: result.word(i, Field.byteIndex), length: result.word(i, Field.byteLength) };
            });
            const theirs = lexemes.map(({ kind, type, reason, index, length }) => ({
                kind: kind.toLowerCase(), ...(type ? { type } : {}), ...(reason ? { reason } : {}), index, length,
            }));
            assert.deepStrictEqual(ours, theirs, `lexemes of ${file}`);

            const qzlex = native.get(file);
            const errors = ours.filter((lexeme) => lexeme.kind === 'error');
            assert.deepStrictEqual(result.diagnostics().map(({ reason, message }, d) => ({ reason, message, index: errors[d].index })),
                qzlex.errors.map(({ reason, message, index }) => ({ reason, message, index })), `messages of ${file}`);
            if (qzlex.tokens) {
                assert.deepStrictEqual(ours.filter((lexeme) => lexeme.kind === 'token').map((lexeme) => lexeme.type),
                    qzlex.tokens.map((token) => token.type), `token types of ${file}`);
                // qzlex's line and byte column, which the token table shows; a literal's token starts after its quote.
                const dumpPositions = [];
                for (let i = 0; i < result.lexemeCount; i += 1) {
                    if (ours[i].kind !== 'token') continue;
                    const quote = ours[i].type === 'Token::StringLiteral' ? 1 : 0;
                    dumpPositions.push([result.word(i, Field.dumpLine), result.word(i, Field.dumpColumn) + quote]);
                }
                assert.deepStrictEqual(dumpPositions, qzlex.tokens.map((token) => [token.line, token.column]), `qzlex's positions in ${file}`);
                counts.dumpPositions += dumpPositions.length;
            }
            const scanned = checkScan(lexer, bytes, result, file);
            counts.scans += 1;
            if (utf8Valid(bytes)) {
                const words = Array.from({ length: result.lexemeCount }, (_, i) => [Field.line, Field.column, Field.endLine,
                    Field.endColumn, Field.length].map((field) => result.word(i, field)));
                const fromString = positionsFromString(bytes, lexemes);
                assert.deepStrictEqual(words, fromString.positions, `UTF-16 positions of ${file}`);
                assert.deepStrictEqual(scanned.spans, fromString.spans, `UTF-16 spans of ${file}`);
                assert.deepStrictEqual(scanned.marks, result.diagnostics().map((diagnostic) => [fromString.offset(diagnostic.line, diagnostic.column),
                    fromString.offset(diagnostic.endLine, diagnostic.endColumn)]), `underlines of ${file}`);
                counts.positions += words.length;
                counts.spans += scanned.spans.length;
            }
            counts.files += 1;
            counts.lexemes += ours.length;
            counts.messages += errors.length;
        }
        t.diagnostic(`${group}: ${counts.files} files, ${counts.lexemes} lexemes and ${counts.messages} messages equal, ${counts.positions} UTF-16 positions and ${counts.dumpPositions} of qzlex's checked; ${counts.scans} scans and their ranges equal, ${counts.spans} UTF-16 spans checked`);
        assert.ok(counts.lexemes > 0, `no lexeme in ${group}`);
    }
});

// The native table of error extents (tests/outputs/ErrorExtentCases.h), row for row: the module's
// diagnostic has the row's range in an editor's positions, and its mark the row's bytes in UTF-16 units.
test('the module marks the bytes that each error of the table of extents covers', async (t) => {
    const lexer = await loadLexer();
    const printed = spawnSync(requiredEnvironment('QZ_ERROR_EXTENT_CASES'), [], { encoding: 'utf8' });
    assert.strictEqual(printed.status, 0, printed.stderr);
    const rows = JSON.parse(printed.stdout);
    assert.ok(rows.length > 0, 'no row in the table');
    for (const row of rows) {
        const bytes = Buffer.from(row.text, 'hex');
        const [first] = lexer.lex(bytes).diagnostics();
        assert.deepStrictEqual({ reason: first.reason, start: [first.line, first.column], end: [first.endLine, first.endColumn] },
            { reason: row.reason, start: row.startPosition, end: row.endPosition }, `the diagnostic of ${row.name}`);
        const scan = lexer.scan(bytes);
        const units = (index) => bytes.subarray(0, index).toString('utf8').length;
        assert.deepStrictEqual([scan.mark(0, Mark.offset), scan.mark(0, Mark.length)], [units(row.begin), units(row.end) - units(row.begin)],
            `the mark of ${row.name}`);
    }
    t.diagnostic(`${rows.length} rows of the table of error extents marked as the native outputs mark them`);
});

// A scan's every span and mark, as words.
function scanWords(scan) {
    return [...Array.from({ length: scan.lexemeCount * Span.words }, (_, at) => scan.span(Math.floor(at / Span.words), at % Span.words)),
        ...Array.from({ length: scan.diagnosticCount * Mark.words }, (_, at) => scan.mark(Math.floor(at / Mark.words), at % Mark.words))];
}

test('a rescan after edits equals a scan of the edited text', async (t) => {
    const [editing, fresh] = [await loadLexer(), await loadLexer()];
    const examples = requiredEnvironment('QZ_EXAMPLES_DIR');
    // The last two only in the later rounds, so that the text stays ASCII for a while.
    const pieces = ['', 'x', ' ', '\n', '#', '"', '{', '}', '==', '12', 'while ', '\r\n', 'é', '😀'];
    let seed = 7;
    const random = (below) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % below;
    };
    let rewritten = 0;
    let expectedRewrites = 0;
    let edits = 0;
    for (const name of fs.readdirSync(examples).filter((file) => file.endsWith('.qz')).sort()) {
        let text = fs.readFileSync(path.join(examples, name), 'utf8');
        let scan = editing.scan(text);
        for (let round = 0; round < 60; round += 1) {
            // One to three edits in the order of their places, as an editor's change gives them.
            const changes = [];
            let next = text;
            const count = 1 + random(3);
            for (let at = random(8), k = 0; k < count && at <= next.length; k += 1, at += 1 + random(40)) {
                const removed = Math.min(random(4), next.length - at);
                const inserted = pieces[random(round < 40 ? pieces.length - 2 : pieces.length)];
                changes.push({ at, removed, text: inserted });
                next = next.slice(0, at) + inserted + next.slice(at + removed);
                at += inserted.length;
            }
            // In place exactly where the text and the edits are ASCII.
            if (/[^\x00-\x7f]/.test(text + changes.map((change) => change.text).join(''))) expectedRewrites += 1;
            scan = editing.rescan(scan, changes, () => {
                rewritten += 1;
                return next;
            });
            text = next;
            edits += changes.length;
            assert.strictEqual(editing.written(), text, `the text of ${name} after ${round + 1} changes`);
            assert.deepStrictEqual(scanWords(scan), scanWords(fresh.scan(text)), `the scan of ${name} after ${round + 1} changes`);
        }
    }
    t.diagnostic(`${edits} edits rescanned, ${rewritten} of the changes by writing the text anew`);
    assert.strictEqual(rewritten, expectedRewrites);
    assert.ok(rewritten > 0 && rewritten < 120, 'both ways were taken');
});
