'use strict';
// The TextMate grammar of the VS Code extension, run by the libraries that VS Code itself runs
// grammars with (vscode-textmate on vscode-oniguruma), against the lexer's lexemes: at every byte of
// every lexeme the scopes below the file's own are exactly the one scope for the lexeme's kind, and
// every byte between lexemes has none. Bytes that end a line are not checked: an editor hands a
// grammar lines without their line breaks.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');
const { analyse, writeInputs, caseName, requiredEnvironment, newTally, finishFile, report } = require('./lexemes');

const extensionDir = path.join(__dirname, '..', 'vscode');

const scopeOfMeaning = {
    keyword: 'keyword.control.qz',
    operator: 'keyword.operator.qz',
    number: 'constant.numeric.qz',
    string: 'string.quoted.double.qz',
    identifier: 'variable.other.qz',
    comment: 'comment.block.qz',
    error: 'invalid.illegal.qz',
    OpenParen: 'punctuation.section.parens.begin.qz',
    CloseParen: 'punctuation.section.parens.end.qz',
    OpenBracket: 'punctuation.section.brackets.begin.qz',
    CloseBracket: 'punctuation.section.brackets.end.qz',
    OpenBrace: 'punctuation.section.braces.begin.qz',
    CloseBrace: 'punctuation.section.braces.end.qz',
    OpenCrocodile: 'punctuation.section.angle.begin.qz',
    CloseCrocodile: 'punctuation.section.angle.end.qz',
    Comma: 'punctuation.separator.comma.qz',
    Colon: 'punctuation.separator.colon.qz',
};

function requireFromExtension(name) {
    const extensionRequire = createRequire(path.join(extensionDir, 'package.json'));
    try {
        return { module: extensionRequire(name), resolve: extensionRequire.resolve };
    } catch (error) {
        throw new Error(`${name} is missing: run "npm ci --ignore-scripts" in ${extensionDir} (scripts/setup.sh does)\n${error.message}`);
    }
}

// The grammar that the extension's manifest names, loaded as VS Code loads it.
async function loadGrammar() {
    const textmate = requireFromExtension('vscode-textmate').module;
    const oniguruma = requireFromExtension('vscode-oniguruma');
    const wasm = fs.readFileSync(oniguruma.resolve('vscode-oniguruma/release/onig.wasm'));
    await oniguruma.module.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));

    const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
    const contribution = manifest.contributes.grammars.find((grammar) => grammar.language === 'qz');
    const grammarPath = path.join(extensionDir, contribution.path);
    const registry = new textmate.Registry({
        onigLib: Promise.resolve({
            createOnigScanner: (patterns) => new oniguruma.module.OnigScanner(patterns),
            createOnigString: (text) => new oniguruma.module.OnigString(text),
        }),
        loadGrammar: async (scopeName) => (scopeName === contribution.scopeName
            ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
            : null),
    });
    return { grammar: await registry.loadGrammar(contribution.scopeName), textmate };
}

// The text as an editor shows it: UTF-8 when the bytes are UTF-8, else one character a byte. For
// each byte, the UTF-16 offset of the character that holds it.
function decode(bytes) {
    const unitOfByte = new Int32Array(bytes.length);
    let text;
    try {
        text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    } catch {
        for (let i = 0; i < bytes.length; i += 1) unitOfByte[i] = i;
        return { text: bytes.toString('latin1'), unitOfByte };
    }
    let unit = 0;
    for (let i = 0; i < bytes.length;) {
        const lead = bytes[i];
        const size = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        unitOfByte.fill(unit, i, i + size);
        i += size;
        unit += size === 4 ? 2 : 1;
    }
    return { text, unitOfByte };
}

// The scopes at every UTF-16 unit, below the file's own scope, with lines split as VS Code splits
// them (at \r\n, \r and \n); a line break's units get null.
function scopesOfText(grammar, textmate, text) {
    const scopes = new Array(text.length).fill(null);
    let ruleStack = textmate.INITIAL;
    const lineBreak = /\r\n|\r|\n/g;
    let start = 0;
    for (;;) {
        const match = lineBreak.exec(text);
        const end = match ? match.index : text.length;
        const line = text.slice(start, end);
        const result = grammar.tokenizeLine(line, ruleStack, 0);
        assert.ok(!result.stoppedEarly, 'the tokenizer stopped early');
        for (const token of result.tokens) {
            const below = token.scopes.slice(1);
            for (let unit = token.startIndex; unit < Math.min(token.endIndex, line.length); unit += 1) {
                scopes[start + unit] = below;
            }
        }
        ruleStack = result.ruleStack;
        if (!match) break;
        start = match.index + match[0].length;
    }
    return scopes;
}

function isLineBreak(byte) {
    return byte === 0x0a || byte === 0x0d;
}

function checkFile(tally, loaded, file) {
    const { bytes, lexemes, details, owner } = analyse(file);
    const { text, unitOfByte } = decode(bytes);
    const scopes = scopesOfText(loaded.grammar, loaded.textmate, text);
    const checkedLexemes = new Set();
    for (let i = 0; i < bytes.length; i += 1) {
        if (isLineBreak(bytes[i])) continue;
        const position = owner[i];
        const expected = position < 0 ? [] : [scopeOfMeaning[details[position].meaning]];
        const actual = scopes[unitOfByte[i]];
        tally.bytes += 1;
        if (position >= 0) {
            checkedLexemes.add(position);
        }
        if (actual === null || actual.length !== expected.length || actual.some((scope, k) => scope !== expected[k])) {
            tally.disagreements += 1;
            if (tally.examples.length < 15) {
                tally.examples.push(`${caseName(file)}: byte ${i} (0x${bytes[i].toString(16)}) of ${position < 0 ? 'whitespace' : JSON.stringify(lexemes[position])}: expected [${expected}], got [${actual}]`);
            }
        }
    }
    finishFile(tally, details, checkedLexemes);
}

test('the TextMate grammar gives every lexeme the scope of its kind', async (t) => {
    const loaded = await loadGrammar();
    const inputs = writeInputs(requiredEnvironment('QZ_WORK_DIR'));
    for (const [name, files] of Object.entries(inputs)) {
        await t.test(name, (st) => {
            const tally = newTally();
            for (const file of files) checkFile(tally, loaded, file);
            report(st, 'TextMate', name, tally);
        });
    }
});
