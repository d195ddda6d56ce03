// qzls's quick fixes under the protocol libraries of VS Code: the fixes a client is offered with or
// without the errors in its context, the kinds it asks for, and each fix applied and the text lexed
// again by qzlex.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import lsp from 'vscode-languageserver-protocol/node.js';
import { startClient, generateSource, applyTextEdits, lexicalErrors, Positions, offsetAt } from './support.mjs';

const uri = 'file:///work/fixes.qz';

const it = (name, body) => test(name, { timeout: 120_000 }, body);

const wholeText = { start: { line: 0, character: 0 }, end: { line: 1_000_000, character: 0 } };

// Runs `body` with a client of its own server, which is ended even when `body` fails, so that a failure
// cannot leave the test waiting for it.
async function withClient(options, body) {
    const client = await startClient(options);
    try {
        await body(client);
        assert.equal((await client.stop()).code, 0);
    } finally {
        if (client.child.exitCode === null) {
            client.child.kill();
            client.connection.dispose();
        }
    }
}

function codeActions(client, range, context = { diagnostics: [] }) {
    return client.connection.sendRequest(lsp.CodeActionRequest.type, { textDocument: { uri }, range, context });
}

// Accents and an emoji before the errors on their lines, so that columns differ between encodings.
const sample = 'x = "caf\u00e9" # \u{1F600} # y =- 1 ; z\n' +
    'w = a=;-b\r\n' +
    's = "\u00e9t\u00e9 # a # b';

it('announces quick fixes and offers one for each error in the range, whatever the context holds', async () => {
    for (const encoding of ['utf-8', 'utf-16']) {
        await withClient({ encodings: [encoding] }, async (client) => {
            assert.deepEqual(client.initialized.capabilities.codeActionProvider, { codeActionKinds: ['quickfix'] });
            const { diagnostics } = await client.open(uri, sample);
            const actions = await codeActions(client, wholeText);
            assert.deepEqual(actions.map((a) => a.title),
                ['Split into `= -`', 'Remove `;`', 'Replace `;` with a space', 'Close the string at the end of the line']);
            for (const action of actions) {
                assert.ok(lsp.CodeAction.is(action), `${action.title} is a CodeAction`);
                assert.equal(action.kind, lsp.CodeActionKind.QuickFix);
                assert.equal(action.isPreferred, !action.title.startsWith('Remove') && !action.title.startsWith('Replace'));
                assert.deepEqual(Object.keys(action.edit.changes), [uri]);
                assert.equal(action.diagnostics.length, 1);
                assert.ok(diagnostics.some((d) => JSON.stringify(d) === JSON.stringify(action.diagnostics[0])),
                    `${action.title} names a published diagnostic exactly`);
            }

            // A cursor on one error gets its fix alone, the same with the error in the context or not.
            const cursor = diagnostics[1].range.end;
            const alone = await codeActions(client, { start: cursor, end: cursor });
            assert.deepEqual(alone.map((a) => a.title), ['Remove `;`']);
            assert.deepEqual(await codeActions(client, { start: cursor, end: cursor },
                { diagnostics: [diagnostics[1]] }), alone);
            const clean = { line: 0, character: 0 };
            assert.deepEqual(await codeActions(client, { start: clean, end: clean }), []);

            // A literal whose line ends inside a comment opened in it has no fix: a quote there would close nothing.
            const open = await client.change(uri, 2, [{ text: 's = "a #open\nlater # t' }]);
            assert.deepEqual(open.diagnostics.map((d) => d.code), ['UnterminatedStringLiteral']);
            assert.deepEqual(await codeActions(client, wholeText), []);
        });
    }
});

it('context.only lets quick fixes through for their kind and the kinds above it alone', async () => {
    await withClient({}, async (client) => {
        await client.open(uri, sample);
        const all = await codeActions(client, wholeText);
        assert.equal(all.length, 4);
        for (const [only, offered] of [[[lsp.CodeActionKind.QuickFix], true], [[lsp.CodeActionKind.Empty], true],
            [[lsp.CodeActionKind.Refactor, lsp.CodeActionKind.QuickFix], true], [[lsp.CodeActionKind.Refactor], false],
            [[lsp.CodeActionKind.Source], false], [['quickfix.split'], false], [['quick'], false], [[], false]]) {
            const actions = await codeActions(client, wholeText, { diagnostics: [], only });
            assert.deepEqual(actions, offered ? all : [], JSON.stringify(only));
        }
    });
});

it('a code action on a document that is not open, or with a broken context, is refused with -32602', async () => {
    await withClient({}, async (client) => {
        const failure = async (promise) => promise.then(() => assert.fail('the request succeeded'), (e) => e);
        const nowhere = { textDocument: { uri: 'file:///nowhere.qz' }, range: wholeText, context: { diagnostics: [] } };
        assert.equal((await failure(client.connection.sendRequest(lsp.CodeActionRequest.type, nowhere))).code,
            lsp.ErrorCodes.InvalidParams);
        await client.open(uri, 'x = 1');
        assert.equal((await failure(codeActions(client, wholeText, { diagnostics: [], only: 'quickfix' }))).code,
            lsp.ErrorCodes.InvalidParams);
    });
});

// Generated source with errors of every kind put in at random places.
function sourcesWithErrors(count) {
    const errors = ['=-', ';', '=;-', '\u00e9', '"open', '%*=', '_', '"a#b#c', '"x#y', '==='];
    const sources = [sample];
    let state = 7;
    const random = (n) => {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        return state % n;
    };
    for (let i = 0; i < count; ++i) {
        const pieces = generateSource(i + 1, 300).split(' ');
        for (let n = 1 + random(3); n > 0; --n) {
            pieces.splice(random(pieces.length + 1), 0, errors[random(errors.length)]);
        }
        sources.push(pieces.join(random(2) ? ' ' : ''));
    }
    return sources;
}

// The bytes an error of qzlex's JSON covers: an operator run's are in its info; any other is taken as
// one byte, enough to tell whether it starts at a place or covers its start.
function errorEnd(error) {
    return error.index + (error.reason === 'UnknownSymbolOrOperand' ? error.info.length : 1);
}

// qzlex's errors of the applied text at the fix's place (the bytes from its error's start to the end of
// the new text put in): those starting inside it or at its start, or covering its start, other than the
// text's other errors moved by the edit (a removal brings the next error up to the place).
function errorsLeftAtPlace(text, action, encoding) {
    const positions = new Positions(text, encoding);
    const [edit] = action.edit.changes[uri];
    const placeBegin = offsetAt(positions, action.diagnostics[0].range.start);
    const editBegin = offsetAt(positions, edit.range.start);
    const editEnd = offsetAt(positions, edit.range.end);
    const inserted = Buffer.byteLength(edit.newText, 'utf8');
    const placeEnd = editBegin + inserted;
    const moved = lexicalErrors(text).filter((e) => e.index !== placeBegin && (e.index < editBegin || e.index >= editEnd))
        .map((e) => `${e.reason}@${e.index >= editEnd ? e.index - editEnd + editBegin + inserted : e.index}`);
    return lexicalErrors(applyTextEdits(text, [edit], encoding))
        .filter((e) => (e.index >= placeBegin && e.index < placeEnd) || e.index === placeBegin ||
            (e.index < placeBegin && errorEnd(e) > placeBegin))
        .filter((e) => !moved.includes(`${e.reason}@${e.index}`));
}

it('each fix applied removes its error and leaves no other at its place, as qzlex lexes the result', async () => {
    for (const encoding of ['utf-8', 'utf-16']) {
        await withClient({ encodings: [encoding] }, async (client) => {
            let applied = 0;
            for (const [n, text] of sourcesWithErrors(25).entries()) {
                await (n === 0 ? client.open(uri, text) : client.change(uri, n + 1, [{ text }]));
                const actions = await codeActions(client, wholeText);
                for (const action of actions) {
                    const [edit] = action.edit.changes[uri];
                    if (encoding === 'utf-16') {
                        // VS Code's own application of the edit gives the same text.
                        const document = lsp.TextDocument.create(uri, 'qz', 1, text);
                        assert.equal(lsp.TextDocument.applyEdits(document, [edit]), applyTextEdits(text, [edit], encoding));
                    }
                    assert.deepEqual(errorsLeftAtPlace(text, action, encoding), [],
                        `${action.title} on ${JSON.stringify(text)}`);
                    ++applied;
                }
            }
            assert.ok(applied >= 40, `only ${applied} fixes were applied`);
        });
    }
});
