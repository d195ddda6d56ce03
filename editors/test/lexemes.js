'use strict';
// What the editor checks share: the lexer's lexemes of a file (through qz_lexeme_dump), the meaning
// that every byte of the file has for the lexer, and the inputs to check (the example programs, a
// table of tricky cases and a generated corpus), written into the test's work folder.

const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function requiredEnvironment(name) {
    const value = process.env[name];
    if (!value) {
        throw new Error(`${name} is not set: run this test through CTest, which sets it`);
    }
    return value;
}

// The lexemes as qz_lexeme_dump prints them: {kind, type | reason, index, length, line, column}.
function readLexemes(file) {
    const dump = requiredEnvironment('QZ_LEXEME_DUMP');
    const result = spawnSync(dump, [file], { encoding: 'utf8', maxBuffer: 1 << 30 });
    if (result.error) {
        throw result.error;
    }
    if (result.status !== 0) {
        throw new Error(`${dump} ${file} exited with ${result.status}: ${result.stderr}`);
    }
    return result.stdout.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

const keywordTypes = new Set(['For', 'While', 'If', 'ElseIf', 'Else', 'Return', 'FunctionDef']);
const operatorTypes = new Set(['Add', 'Sub', 'Mul', 'Div', 'Mod', 'Eql', 'Assign']);
const symbolTypes = new Set(['OpenParen', 'CloseParen', 'OpenBracket', 'CloseBracket', 'OpenBrace', 'CloseBrace',
    'OpenCrocodile', 'CloseCrocodile', 'Comma', 'Colon']);

// What a lexeme is to an editor: keyword, operator, number, string, identifier, comment, error, or
// the symbol's own type name. `limit` names the rule that a grammar cannot follow, where one applies:
// whether a literal is closed, or how long it is, shows only where it ends, possibly at the end of
// the file, while a grammar decides at the opening quote. Such a literal is shown as a literal.
function meaningOf(lexeme, bytes) {
    if (lexeme.kind === 'Comment') {
        return { meaning: 'comment' };
    }
    if (lexeme.kind === 'Error') {
        if (lexeme.reason === 'UnterminatedStringLiteral') {
            return { meaning: 'string', limit: 'unterminated literal' };
        }
        if (lexeme.reason === 'TokenTooLong' && bytes[lexeme.index] === 0x22) {
            return { meaning: 'string', limit: 'literal over 65535 bytes' };
        }
        return { meaning: 'error' };
    }
    const type = lexeme.type.replace(/^Token::/, '');
    if (keywordTypes.has(type)) return { meaning: 'keyword' };
    if (operatorTypes.has(type)) return { meaning: 'operator' };
    if (symbolTypes.has(type)) return { meaning: type };
    if (type === 'NumLiteral') return { meaning: 'number' };
    if (type === 'StringLiteral') return { meaning: 'string' };
    if (type === 'Identifier') return { meaning: 'identifier' };
    throw new Error(`unexpected lexeme ${JSON.stringify(lexeme)}`);
}

// For each byte of the file, the lexeme that covers it (its position in `lexemes`), or -1 for the
// whitespace between lexemes.
function lexemeAtEachByte(lexemes, size) {
    const owner = new Int32Array(size).fill(-1);
    lexemes.forEach((lexeme, position) => {
        owner.fill(position, lexeme.index, lexeme.index + lexeme.length);
    });
    return owner;
}

// A file, its bytes, its lexemes and each byte's owner, ready for a check.
function analyse(file) {
    const bytes = fs.readFileSync(file);
    const lexemes = readLexemes(file);
    const details = lexemes.map((lexeme) => meaningOf(lexeme, bytes));
    return { file, bytes, lexemes, details, owner: lexemeAtEachByte(lexemes, bytes.length) };
}

// Deterministic pseudo-random numbers (xorshift32), so that every run checks the same corpus.
function randomSource(seed) {
    let state = seed >>> 0 || 1;
    const next = () => {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state;
    };
    return {
        below: (n) => next() % n,
        pick: (items) => items[next() % items.length],
    };
}

// Pieces of source, each whole in itself (every comment and literal closed), mostly valid code with
// a share of errors, joined with or without space so that runs meet their neighbours.
const corpusPieces = [
    'func', 'while', 'for', 'if', 'elif', 'else', 'return', 'If', 'true', 'fib', 'n', 'result', 'xs',
    '0', '1', '42', '65535', '007',
    '+', '-', '*', '/', '%', '=', '==',
    '(', ')', '[', ']', '{', '}', '<', '>', ',', ':',
    '"text"', '""', '"a#b"c#"', '"with # a comment # inside"', '"over\ntwo lines"', '"é ü 😀"', '"tab\tin"',
    '# a comment #', '##', '# "quoted" #', '# over\nlines #', '# ünïcode 😀 #', '#"#',
    '=-', '===', '+/*', '<=', '!=', '_', '.', ';', '!', '&', '|', '^', 'my_var', '3.5', 'é', '😀', '\f', '\v',
];
const separators = [' ', ' ', ' ', '', '', '\t', '  '];

function generateCorpus(lines, seed) {
    const random = randomSource(seed);
    const out = [];
    for (let line = 0; line < lines; line += 1) {
        const indent = '    '.repeat(random.below(3));
        const pieces = [];
        const count = 1 + random.below(12);
        for (let i = 0; i < count; i += 1) {
            pieces.push(random.pick(corpusPieces), random.pick(separators));
        }
        out.push(indent + pieces.join(''), random.below(20) === 0 ? '\r\n' : '\n');
    }
    return out.join('');
}

// Short texts of single characters chosen at random: comments and literals open and close at any
// place, and sometimes stay open to the end.
function generateSoup(characters, seed) {
    const random = randomSource(seed);
    const alphabet = ['a', 'b', 'if', '1', '2', ' ', ' ', '\n', '\t', '#', '"', '=', '-', '+', '(', '}', '<', '_', 'é', '\r'];
    let text = '';
    while (text.length < characters) {
        text += random.pick(alphabet);
    }
    return text;
}

// The cases where a grammar most easily goes wrong. Each is a name and the file's text.
const trickyCases = [
    ['comment inside a literal', 'x = "a#b"c#" y\n'],
    ['quote inside a comment', '#"#x\n# say "hi" and " alone #y\n'],
    ['literal over several lines', 's = "one\ntwo\n\n  three" z\n'],
    ['comment over several lines', 'a # one\ntwo "\n three # b\n'],
    ['comment inside a literal over lines', 'x = "a#\n"\n# b" c\n'],
    ['unclosed comment', 'x = 1 # the rest\nis silent "x\n == _ ;\n'],
    ['unclosed comment inside a literal', 'x = "a#b"\ny = 2\n'],
    ['unterminated literal', 'x = "abc\n def # c # ghi\n'],
    ['operator runs', 'x=-1\nx = -1\na==b\na = = b\nx===y\n+/*\n-5\nx=+y\n'],
    ['angle bracket and equals', 'a<=b\na <= b\na=>b\n<int> f\n'],
    ['letters and digits side by side', 'x1 1x abc123def 0x1F\n'],
    ['keywords as whole runs', 'if If elif else if ifx xif for1 returnx func while While\n'],
    ['invalid characters', 'my_var 3.5 a;b ! & | ^ ~ ` \\ $ @ ? \'\n'],
    ['form feed and vertical tab', 'a\fb\vc\n'],
    ['NUL byte', 'a\0b "\0" #\0#\n'],
    ['UTF-8 outside and inside', 'é x "é😀" # ü # 😀y\n'],
    ['runs meeting comments and literals', 'a"b"c ab#c#d +#x#+ ==#c#= 1#x#2\n'],
    ['empty literal and empty comment', '""##""x\n'],
    ['carriage returns', 'a\r\nb\rc "x\r\ny" #\r#\r\n'],
    ['symbols', '(){}[]<>,:((\n'],
    ['longest identifier', `${'a'.repeat(65535)} x\n`],
    ['identifier too long', `${'b'.repeat(65536)} x\n`],
    ['number too long', `y ${'7'.repeat(70000)}\n`],
    ['literal too long', `"${'c'.repeat(70000)}" z\n`],
    ['long runs right after other lexemes', `x${'7'.repeat(66000)}\n"s"${'7'.repeat(66000)}\n#c#${'7'.repeat(66000)}\n==${'7'.repeat(66000)}\n1${'q'.repeat(66000)}\n"s"${'q'.repeat(66000)}\n${'7'.repeat(30000)} ${'q'.repeat(30000)}\n`],
    ['comment opened far above', `x = 1\n# opened here\n${'text "quoted\n'.repeat(520)}# y = 2\n`],
    ['literal opened far above', `x = "opened here\n${'text # in # it\n'.repeat(520)}" y = 2\n`],
];

// Writes every input into `dir`; returns the groups of files to check, by name.
function writeInputs(dir) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const write = (name, content) => {
        const file = path.join(dir, name);
        fs.writeFileSync(file, content);
        return file;
    };
    const examplesDir = requiredEnvironment('QZ_EXAMPLES_DIR');
    const examples = fs.readdirSync(examplesDir).filter((name) => name.endsWith('.qz')).sort()
        .map((name) => path.join(examplesDir, name));
    const tricky = trickyCases.map(([name, text], i) => write(`case${String(i).padStart(2, '0')}.qz`, text));
    tricky.push(write('raw-bytes.qz', Buffer.from([0x61, 0x20, 0xff, 0xfe, 0x20, 0x22, 0xff, 0x22, 0x20, 0x23, 0x80, 0x23, 0x0a])));
    const generated = [write('corpus.qz', generateCorpus(5000, 20261222))];
    for (let seed = 1; seed <= 40; seed += 1) {
        generated.push(write(`soup${seed}.qz`, generateSoup(2000, seed)));
    }
    return { examples, tricky, generated };
}

function caseName(file) {
    const match = /case(\d+)\.qz$/.exec(file);
    return match ? trickyCases[Number(match[1])][0] : path.basename(file);
}

// The agreement of one editor's highlighting with the lexemes, summed over files.
function newTally() {
    return { files: 0, lexemes: 0, bytes: 0, disagreements: 0, limits: new Map(), examples: [] };
}

// Counts the lexemes of one file that were checked, and those that a grammar can only show as literals.
function finishFile(tally, details, checkedLexemes) {
    for (const position of checkedLexemes) {
        const { limit } = details[position];
        if (limit) tally.limits.set(limit, (tally.limits.get(limit) || 0) + 1);
    }
    tally.lexemes += checkedLexemes.size;
    tally.files += 1;
}

function report(t, editorName, name, tally) {
    const limits = [...tally.limits].map(([limit, count]) => `${count} ${limit}`).join(', ') || 'none';
    t.diagnostic(`${editorName}, ${name}: ${tally.files} files, ${tally.lexemes} lexemes, ${tally.bytes} bytes checked, ${tally.disagreements} disagreements; shown as literals by design: ${limits}`);
    assert.strictEqual(tally.disagreements, 0, tally.examples.join('\n'));
    assert.ok(tally.lexemes > 0, 'no lexeme was checked');
}

module.exports = { analyse, writeInputs, caseName, requiredEnvironment, newTally, finishFile, report };
