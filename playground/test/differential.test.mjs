// The WebAssembly module under Node's WASI against the native programs, on the example programs, the
// editor checks' tricky cases and generated corpus, and the fuzz seeds: its lexemes (kind, type or
// reason, bytes) equal qz_lexeme_dump's; its messages and error positions qzlex's (--format=json);
// a file's token types and their lines and byte columns qzlex's; and on valid UTF-8, its lines,
// columns and lengths in UTF-16 units those of JavaScript's own strings.

import assert from 'node:assert';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';
import { WASI } from 'node:wasi';

import { Field, WasmLexer } from '../src/lexer.js';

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
    return lexemes.map(({ index, length }) => {
        const start = unitAtByte[index];
        const end = unitAtByte[index + length];
        return [...position(start), ...position(end), end - start];
    });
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
        const counts = { files: 0, lexemes: 0, messages: 0, positions: 0, dumpPositions: 0 };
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
            if (utf8Valid(bytes)) {
                const words = Array.from({ length: result.lexemeCount }, (_, i) => [Field.line, Field.column, Field.endLine,
                    Field.endColumn, Field.length].map((field) => result.word(i, field)));
                assert.deepStrictEqual(words, positionsFromString(bytes, lexemes), `UTF-16 positions of ${file}`);
                counts.positions += words.length;
            }
            counts.files += 1;
            counts.lexemes += ours.length;
            counts.messages += errors.length;
        }
        t.diagnostic(`${group}: ${counts.files} files, ${counts.lexemes} lexemes and ${counts.messages} messages equal, ${counts.positions} UTF-16 positions and ${counts.dumpPositions} of qzlex's checked`);
        assert.ok(counts.lexemes > 0, `no lexeme in ${group}`);
    }
});
