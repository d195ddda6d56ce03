// qzls's navigation and editing answers under VS Code's protocol libraries, each checked against
// the lexer's own lexemes of the same text: completion, occurrences, references, prepareRename and rename
// (the renamed text lexed again), selection ranges, semantic tokens deltas applied over many random
// changes, and the -32602 answers.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startClient, generateSource, Positions } from './support.mjs';

const uri = 'file:///work/features.qz';
const lexemeDump = process.env.QZ_LEXEME_DUMP;
assert.ok(lexemeDump, 'QZ_LEXEME_DUMP is not set; CTest hands it to this test');
const keywords = ['for', 'while', 'if', 'elif', 'else', 'return', 'func'];
const brackets = { '(': ')', '[': ']', '{': '}' };

// A server that never answers fails its test instead of hanging it.
const it = (name, body) => test(name, { timeout: 120_000 }, body);

const keywordTypes = new Set(['For', 'While', 'If', 'ElseIf', 'Else', 'Return', 'FunctionDef'].map((t) => `Token::${t}`));

// The scanner's lexemes of a text as qz_lexeme_dump prints them (tokens, comments and errors, a
// literal with its quotes), each with its byte span, its text and whether it is a name.
function lexed(text) {
    const scratch = mkdtempSync(join(tmpdir(), 'qzls-features-'));
    try {
        const path = join(scratch, 'text.qz');
        writeFileSync(path, text);
        const run = spawnSync(lexemeDump, [path], { encoding: 'utf8', maxBuffer: 1 << 30 });
        assert.equal(run.status, 0, `qz_lexeme_dump failed: ${run.stderr}`);
        const bytes = Buffer.from(text, 'utf8');
        return run.stdout.split('\n').filter((line) => line !== '').map((line) => {
            const lexeme = JSON.parse(line);
            const begin = lexeme.index;
            const end = lexeme.index + lexeme.length;
            return {
                kind: lexeme.kind,
                type: lexeme.type ?? lexeme.reason,
                begin,
                end,
                text: bytes.subarray(begin, end).toString('utf8'),
                name: lexeme.kind === 'Token' && (lexeme.type === 'Token::Identifier' || keywordTypes.has(lexeme.type)),
            };
        });
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
}

function rangeOf(positions, begin, end) {
    return { start: positions.at(begin), end: positions.at(end) };
}

// The byte offset of an editor's position in UTF-8 units.
function offsetOf(positions, { line, character }) {
    const start = line === 0 ? 0 : positions.nextLineStart(line - 1);
    return start + character;
}

function seededRandom(seed) {
    let state = seed >>> 0;
    return (n) => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state % n;
    };
}

const byStart = (a, b) => a.start.line - b.start.line || a.start.character - b.start.character;

async function errorOf(promise) {
    return promise.then((answer) => assert.fail(`the request succeeded: ${JSON.stringify(answer)}`), (e) => e);
}

it('initialize announces each feature exactly', async () => {
    const client = await startClient();
    const { capabilities } = client.initialized;
    assert.deepEqual(capabilities.completionProvider, {});
    assert.equal(capabilities.documentHighlightProvider, true);
    assert.equal(capabilities.referencesProvider, true);
    assert.deepEqual(capabilities.renameProvider, { prepareProvider: true });
    assert.equal(capabilities.selectionRangeProvider, true);
    assert.deepEqual(capabilities.semanticTokensProvider.full, { delta: true });
    assert.equal((await client.stop()).code, 0);
});

it('occurrences, references, completion and prepareRename follow the lexer on generated source', async () => {
    const text = generateSource(11, 6000);
    const tokens = lexed(text);
    const names = tokens.filter((t) => t.name);
    const identifierCount = new Map();
    for (const t of names.filter((n) => n.type === 'Token::Identifier')) {
        identifierCount.set(t.text, (identifierCount.get(t.text) ?? 0) + 1);
    }
    for (const encoding of ['utf-8', 'utf-16']) {
        const client = await startClient({ encodings: [encoding] });
        await client.open(uri, text);
        const positions = new Positions(text, encoding);
        const at = (token, offset) => ({ textDocument: { uri }, position: positions.at(offset ?? token.begin) });
        for (const token of names.filter((_, i) => i % 7 === 0)) {
            const same = names.filter((t) => t.type === token.type && t.text === token.text)
                .map((t) => rangeOf(positions, t.begin, t.end));
            const identifier = token.type === 'Token::Identifier';
            // At its start, inside it and just after it the cursor is on the word.
            for (const offset of [token.begin, token.end - 1, token.end]) {
                const highlights = await client.connection.sendRequest('textDocument/documentHighlight', at(token, offset));
                assert.deepEqual(highlights.map((h) => h.range).sort(byStart), same, token.text);
                assert.ok(highlights.every((h) => h.kind === 1));
            }
            const references = await client.connection.sendRequest('textDocument/references',
                { ...at(token), context: { includeDeclaration: false } });
            assert.deepEqual(references.map((r) => r.range), identifier ? same : [], token.text);
            assert.ok(references.every((r) => r.uri === uri));

            const completion = await client.connection.sendRequest('textDocument/completion', at(token, token.end));
            assert.equal(completion.isIncomplete, false);
            const expected = [...keywords.map((k) => [k, 14]),
                ...[...identifierCount.keys()].sort()
                    .filter((n) => !(identifier && n === token.text && identifierCount.get(n) === 1)).map((n) => [n, 6])];
            assert.deepEqual(completion.items.map((item) => [item.label, item.kind]), expected, token.text);
            for (const item of completion.items) {
                assert.deepEqual(item.textEdit, { newText: item.label, range: rangeOf(positions, token.begin, token.end) });
            }

            const prepared = await client.connection.sendRequest('textDocument/prepareRename', at(token, token.end - 1));
            assert.deepEqual(prepared, identifier
                ? { range: rangeOf(positions, token.begin, token.end), placeholder: token.text } : null);
        }
        // Inside literals nothing is offered and nothing is a name.
        for (const literal of tokens.filter((t) => t.type === 'Token::StringLiteral').slice(0, 10)) {
            const inside = at(literal, literal.begin + 1);
            assert.deepEqual((await client.connection.sendRequest('textDocument/completion', inside)).items, []);
            assert.deepEqual(await client.connection.sendRequest('textDocument/documentHighlight', inside), []);
            assert.equal(await client.connection.sendRequest('textDocument/prepareRename', inside), null);
        }
        assert.equal((await client.stop()).code, 0);
    }
});

// Applies the edits of one document, given in UTF-8 positions, from the last to the first.
function applyEdits(text, edits) {
    const positions = new Positions(text, 'utf-8');
    let bytes = Buffer.from(text, 'utf8');
    const spans = edits.map((e) => [offsetOf(positions, e.range.start), offsetOf(positions, e.range.end), e.newText])
        .sort((a, b) => b[0] - a[0]);
    for (const [begin, end, newText] of spans) {
        bytes = Buffer.concat([bytes.subarray(0, begin), Buffer.from(newText, 'utf8'), bytes.subarray(end)]);
    }
    return bytes.toString('utf8');
}

it('a rename replaces every occurrence, and the text lexes as before with the new name in place', async () => {
    const text = generateSource(23, 4000);
    const before = lexed(text);
    const identifiers = [...new Set(before.filter((t) => t.type === 'Token::Identifier').map((t) => t.text))];
    assert.ok(identifiers.length >= 3);
    for (const documentChanges of [true, false]) {
        const client = await startClient({
            encodings: ['utf-8'],
            capabilities: documentChanges ? { workspace: { workspaceEdit: { documentChanges: true } } } : {},
        });
        await client.open(uri, text, 5);
        const positions = new Positions(text, 'utf-8');
        for (const [i, name] of identifiers.entries()) {
            const newName = ['renamed', 'Q', 'whilst', 'a'.repeat(300)][i % 4];
            const token = before.find((t) => t.type === 'Token::Identifier' && t.text === name);
            const edit = await client.connection.sendRequest('textDocument/rename',
                { textDocument: { uri }, position: positions.at(token.begin), newName });
            let edits;
            if (documentChanges) {
                assert.deepEqual(Object.keys(edit), ['documentChanges']);
                assert.equal(edit.documentChanges.length, 1);
                assert.deepEqual(edit.documentChanges[0].textDocument, { uri, version: 5 });
                edits = edit.documentChanges[0].edits;
            } else {
                assert.deepEqual(Object.keys(edit), ['changes']);
                assert.deepEqual(Object.keys(edit.changes), [uri]);
                edits = edit.changes[uri];
            }
            const after = lexed(applyEdits(text, edits));
            assert.deepEqual(after.map((t) => [t.kind, t.type]), before.map((t) => [t.kind, t.type]), name);
            assert.deepEqual(after.map((t) => t.text),
                before.map((t) => (t.type === 'Token::Identifier' && t.text === name ? newName : t.text)), name);
        }
        assert.equal((await client.stop()).code, 0);
    }
});

it('rename and the other requests answer -32602 where they cannot be done', async () => {
    const client = await startClient({ encodings: ['utf-8'] });
    await client.open(uri, 'func f(x) { return x } "y" # z #');
    const on = (character) => ({ textDocument: { uri }, position: { line: 0, character } });
    const cases = [
        ['', /empty/],
        ['a1', /not one identifier/],
        ['two words', /not one identifier/],
        ['x_y', /not one identifier/],
        ['_', /invalid character/],
        ['while', /is a keyword/],
        ['caf\u00e9', /not one identifier/],
        ['a'.repeat(70000), /too long/],
    ];
    for (const [newName, reason] of cases) {
        const error = await errorOf(client.connection.sendRequest('textDocument/rename', { ...on(7), newName }));
        assert.equal(error.code, -32602, newName.slice(0, 20));
        assert.match(error.message, reason, newName.slice(0, 20));
    }
    for (const character of [0, 10, 21, 25, 29, 32]) {  // a keyword, symbols, a literal, a comment, the end
        const error = await errorOf(client.connection.sendRequest('textDocument/rename', { ...on(character), newName: 'b' }));
        assert.equal(error.code, -32602, String(character));
        assert.match(error.message, /no identifier/);
    }
    const closed = { textDocument: { uri: 'file:///work/not-open.qz' }, position: { line: 0, character: 0 } };
    const requests = [
        ['textDocument/completion', closed],
        ['textDocument/documentHighlight', closed],
        ['textDocument/references', { ...closed, context: { includeDeclaration: true } }],
        ['textDocument/prepareRename', closed],
        ['textDocument/rename', { ...closed, newName: 'b' }],
        ['textDocument/selectionRange', { textDocument: closed.textDocument, positions: [closed.position] }],
        ['textDocument/semanticTokens/full/delta', { textDocument: closed.textDocument, previousResultId: '1' }],
    ];
    for (const [method, params] of requests) {
        const error = await errorOf(client.connection.sendRequest(method, params));
        assert.equal(error.code, -32602, method);
        assert.match(error.message, /no open document/, method);
        const beyond = method.endsWith('delta') ? { ...params, previousResultId: 3 }
            : method.endsWith('selectionRange') ? { textDocument: { uri }, positions: [{ line: 4, character: 0 }] }
                : { ...params, textDocument: { uri }, position: { line: 4, character: 0 } };
        assert.equal((await errorOf(client.connection.sendRequest(method, beyond))).code, -32602, `${method} on the open one`);
    }
    assert.equal((await client.stop()).code, 0);
});

// The selection chain that the brackets among the lexemes give: the token, then inside and around each
// enclosing pair while it has its partner, then the document.
function expectedChain(tokens, offset, size) {
    const token = tokens.find((t) => t.name && t.begin <= offset && offset <= t.end)
        ?? tokens.find((t) => t.begin <= offset && offset < t.end)
        ?? tokens.find((t) => t.end === offset);
    const inner = token ? [token.begin, token.end] : [offset, offset];
    const partner = new Map();
    const open = [];
    for (const [i, t] of tokens.entries()) {
        if (brackets[t.text]) {
            open.push(i);
        } else if (Object.values(brackets).includes(t.text) && open.length && brackets[tokens[open.at(-1)].text] === t.text) {
            partner.set(open.pop(), i);
        }
    }
    const enclosing = [];  // the open brackets unclosed at the token, innermost last
    for (const [i, t] of tokens.entries()) {
        if (t.begin > inner[0] || (t.begin === inner[0] && !brackets[t.text])) {
            break;
        }
        if (brackets[t.text]) {
            enclosing.push(i);
        } else if (enclosing.length && partner.get(enclosing.at(-1)) === i) {
            enclosing.pop();
        }
    }
    const chain = [inner];
    const add = ([begin, end]) => {
        const [b, e] = chain.at(-1);
        if (begin <= b && e <= end && end - begin > e - b) {
            chain.push([begin, end]);
        }
    };
    for (const o of enclosing.reverse()) {
        if (!partner.has(o)) {
            break;
        }
        const close = tokens[partner.get(o)].begin;
        add([tokens[o].begin + 1, close]);
        add([tokens[o].begin, close + 1]);
    }
    add([0, size]);
    return chain;
}

it('selection ranges widen through the enclosing brackets as the lexer\'s tokens pair them', async () => {
    const texts = [generateSource(31, 3000), 'f(a, [b, {c}]) < x > (y', '{ (x ] ) }\n[ "a(b)" # ) # ]'];
    for (const text of texts) {
        const tokens = lexed(text);
        const client = await startClient({ encodings: ['utf-16'] });
        await client.open(uri, text);
        const positions = new Positions(text, 'utf-16');
        const size = Buffer.byteLength(text, 'utf8');
        const random = seededRandom(size);
        const bytes = Buffer.from(text, 'utf8');
        // Offsets that an editor's position names exactly: not inside a character or a "\r\n".
        const exact = (o) => o === size || ((bytes[o] & 0xc0) !== 0x80 && !(bytes[o] === 0x0a && bytes[o - 1] === 0x0d));
        const offsets = [...tokens.map((t) => t.begin), ...Array.from({ length: 60 }, () => random(size + 1))]
            .filter(exact);
        const answer = await client.connection.sendRequest('textDocument/selectionRange',
            { textDocument: { uri }, positions: offsets.map((o) => positions.at(o)) });
        assert.equal(answer.length, offsets.length);
        for (const [i, offset] of offsets.entries()) {
            const got = [];
            for (let range = answer[i]; range; range = range.parent) {
                got.push(range.range);
            }
            const expected = expectedChain(tokens, offset, size).map(([b, e]) => rangeOf(positions, b, e));
            assert.deepEqual(got, expected, `at byte ${offset} of ${JSON.stringify(text.slice(0, 40))}`);
        }
        assert.equal((await client.stop()).code, 0);
    }
});

function applyTokenEdits(data, edits) {
    const result = [...data];
    for (const edit of [...edits].sort((a, b) => b.start - a.start)) {
        result.splice(edit.start, edit.deleteCount, ...(edit.data ?? []));
    }
    return result;
}

it('a semantic tokens delta applied to the last result gives the full answer, over many random changes', async () => {
    const client = await startClient({ encodings: ['utf-8'] });
    let text = generateSource(41, 8000);
    await client.open(uri, text);
    const full = () => client.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
    const delta = (previousResultId) => client.connection.sendRequest('textDocument/semanticTokens/full/delta',
        { textDocument: { uri }, previousResultId });
    let last = await full();
    assert.equal(typeof last.resultId, 'string');
    const random = seededRandom(5);
    const snippets = ['x ', ' while ', '"', '#', '(a == 1) {\n}\n', '12 ', '\u00e9', ''];
    let oneEdit = 0;
    for (let version = 2; version <= 300; ++version) {
        const positions = new Positions(text, 'utf-8');
        const lines = positions.lineEnds.length;
        const line = random(lines);
        const start = { line, character: 0 };
        const end = random(3) === 0 ? { line, character: offsetOf(positions, { line, character: 0 }) < positions.lineEnds[line] ? 1 : 0 } : start;
        const newText = snippets[random(snippets.length)];
        const from = offsetOf(positions, start);
        const to = offsetOf(positions, end);
        const bytes = Buffer.from(text, 'utf8');
        if (bytes[from] >= 0x80 && to > from) {
            continue;  // not inside a character
        }
        await client.change(uri, version, [{ range: { start, end }, text: newText }]);
        text = Buffer.concat([bytes.subarray(0, from), Buffer.from(newText), bytes.subarray(to)]).toString('utf8');
        const answer = await delta(last.resultId);
        assert.ok(answer.edits, 'a delta against the last result');
        assert.ok(answer.edits.length <= 1);
        oneEdit += answer.edits.length;
        assert.notEqual(answer.resultId, last.resultId);
        const applied = applyTokenEdits(last.data, answer.edits);
        // The delta's result id is now the last; a full answer replaces it.
        const fresh = await full();
        assert.deepEqual(applied, fresh.data, `after change ${version}`);
        const stale = await delta(answer.resultId);
        assert.deepEqual(stale.data, fresh.data, 'a previous result id that is not the last gets a full answer');
        assert.equal(stale.edits, undefined);
        last = stale;
    }
    assert.ok(oneEdit > 200, `only ${oneEdit} changes changed the tokens`);
    const unchanged = await delta(last.resultId);
    assert.deepEqual(unchanged.edits, []);
    assert.equal((await client.stop()).code, 0);
});
