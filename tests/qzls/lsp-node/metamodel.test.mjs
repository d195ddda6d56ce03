// The meta-model checker: deliberately wrong values of real protocol types, each caught at its path,
// right ones accepted; whole messages by their method; and the wiring of the sessions, through which a
// deviation fails the request that waits for it and the test that ran it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PassThrough } from 'node:stream';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import lsp from 'vscode-languageserver-protocol/node.js';
import { MessageCheck } from './metamodel.mjs';
import { metaModel, checkedConnection, checkRawSession, deviationCode, frame, request } from './support.mjs';

const resultOf = (method) => metaModel.requests.get(method).result;
const paramsOf = (method) => metaModel.notifications.get(method).params;
const ref = (name) => ({ kind: 'reference', name });

const tokens = resultOf('textDocument/semanticTokens/full');
const published = paramsOf('textDocument/publishDiagnostics');
const range = { start: { line: 0, character: 4 }, end: { line: 1, character: 0 } };
const diagnostic = { range, severity: 1, code: 'UnknownSymbolOrOperand', source: 'qzls', message: "unknown operator '=-'" };
const diagnostics = (...list) => ({ uri: 'file:///work/a.qz', version: 3, diagnostics: list });
const legend = { tokenTypes: ['keyword'], tokenModifiers: [] };

test('values that fit their type pass', () => {
    const cases = [
        [tokens, { resultId: '7', data: [0, 0, 3, 0, 0, 1, 2, 1, 1, 0] }],
        [tokens, null],
        [published, diagnostics(diagnostic, { range, message: 'x', code: 12, data: { any: [1, 'thing', null] } })],
        [published, { uri: 'untitled:Untitled-1', diagnostics: [] }],
        [resultOf('textDocument/foldingRange'), [{ startLine: 0, endLine: 2, kind: 'comment' }, { startLine: 1, endLine: 1, kind: 'custom' }]],
        [resultOf('initialize'), { capabilities: { positionEncoding: 'utf-16', textDocumentSync: { openClose: true, change: 2 },
            semanticTokensProvider: { legend, full: { delta: true }, range: {} }, foldingRangeProvider: true,
            diagnosticProvider: { interFileDependencies: false, workspaceDiagnostics: true } },
        serverInfo: { name: 'qzls', version: '1.0' } }],
        // SemanticTokensRegistrationOptions: documentSelector from what it extends, id from its mixin.
        [ref('ServerCapabilities'), { semanticTokensProvider: { legend, documentSelector: null, id: 'tokens' } }],
        [resultOf('textDocument/diagnostic'), { kind: 'unchanged', resultId: '4' }],
        [ref('WorkspaceEdit'), { changes: { 'file:///a.qz': [{ range, newText: 'y' }] } }],
        [ref('ParameterInformation'), { label: [1, 3] }],
        [metaModel.requests.get('textDocument/colorPresentation').registrationOptions, { documentSelector: null }],
        [{ kind: 'integerLiteral', value: 2 }, 2],
        [{ kind: 'booleanLiteral', value: false }, false],
        [{ kind: 'base', name: 'decimal' }, -0.5],
        [{ kind: 'base', name: 'RegExp' }, '^[a-z]+$'],
        [resultOf('shutdown'), null],
    ];
    for (const [type, value] of cases) {
        assert.deepEqual(metaModel.check(value, type, 'result'), [], JSON.stringify(value));
    }
});

test('each kind of deviation is caught at its path', () => {
    const cases = [
        ['a missing required property', published, { uri: 'file:///a.qz' },
            /^result\.diagnostics: missing, PublishDiagnosticsParams requires it \(Diagnostic\[\]\)$/],
        ['a missing property of a nested structure', published, diagnostics({ range: { start: range.start }, message: 'm' }),
            /^result\.diagnostics\[0\]\.range\.end: missing/],
        ['a wrong base type', tokens, { data: [0, -1, 3, 0, 0] }, /result\.data\[1\]: expected uinteger, got -1/],
        ['an integer beyond 32 bits', published, { ...diagnostics(), version: 2 ** 31 }, /^result\.version: expected integer, got 2147483648$/],
        ['a string for a number', published, diagnostics({ ...diagnostic, range: { ...range, end: { line: '1', character: 0 } } }),
            /^result\.diagnostics\[0\]\.range\.end\.line: expected uinteger, got "1"$/],
        ['a value outside an enumeration', published, diagnostics({ ...diagnostic, severity: 5 }),
            /^result\.diagnostics\[0\]\.severity: expected DiagnosticSeverity \(1, 2, 3, 4\), got 5$/],
        ['a custom value of the wrong base type', resultOf('textDocument/foldingRange'), [{ startLine: 0, endLine: 1, kind: 3 }],
            /result\[0\]\.kind: expected FoldingRangeKind \("comment", "imports", "region", or any string\), got 3/],
        ['no alternative of an or', published, diagnostics({ ...diagnostic, code: true }),
            /^result\.diagnostics\[0\]\.code: expected integer \| string \[integer: .*; string: .*\], got true$/],
        ['a wrong array element', published, diagnostics(diagnostic, 'oops'),
            /^result\.diagnostics\[1\]: expected an object Diagnostic, got "oops"$/],
        ['no array', published, { uri: 'file:///a.qz', diagnostics: diagnostic }, /^result\.diagnostics: expected Diagnostic\[\]/],
        ['a misspelt property', published, diagnostics({ ...diagnostic, severty: 1 }),
            /^result\.diagnostics\[0\]\.severty: Diagnostic has no such property$/],
        ['a property in a literal that declares none', ref('SemanticTokensOptions'), { legend, range: { delta: true } },
            /result\.range\.delta: \{\} has no such property/],
        ['a wrong string literal', resultOf('textDocument/diagnostic'), { kind: 'ful', items: [] }, /result\.kind: expected "full", got "ful"/],
        ['a wrong integer literal', { kind: 'integerLiteral', value: 2 }, 1, /^result: expected 2, got 1$/],
        ['a wrong boolean literal', { kind: 'booleanLiteral', value: false }, true, /^result: expected false, got true$/],
        ['a required property of what a structure extends', ref('ServerCapabilities'), { semanticTokensProvider: { legend, id: 'x' } },
            /SemanticTokensOptions: result\.semanticTokensProvider\.id: SemanticTokensOptions has no such property; SemanticTokensRegistrationOptions: result\.semanticTokensProvider\.documentSelector: missing/],
        ['a property of neither side of an and', metaModel.requests.get('textDocument/colorPresentation').registrationOptions,
            { documentSelector: null, workDoneProgres: true }, /^result\.workDoneProgres: WorkDoneProgressOptions & TextDocumentRegistrationOptions has no such property$/],
        ['a map key of the wrong kind', ref('WorkspaceEdit'), { changes: { 'a.qz': [] } }, /^result\.changes\["a\.qz"\]: the key is no DocumentUri$/],
        ['a wrong map value', ref('WorkspaceEdit'), { changes: { 'file:///a.qz': [{ range }] } },
            /^result\.changes\["file:\/\/\/a\.qz"\]\[0\]\.newText: missing/],
        ['a tuple of the wrong length', ref('ParameterInformation'), { label: [1] }, /result\.label: expected string \| \[uinteger, uinteger\]/],
        ['a URI without a scheme', published, { uri: '/work/a.qz', diagnostics: [] }, /^result\.uri: expected DocumentUri, got "\/work\/a\.qz"$/],
        ['a regular expression that does not compile', { kind: 'base', name: 'RegExp' }, '(', /^result: expected RegExp, got "\("$/],
        ['undefined for null', resultOf('shutdown'), undefined, /^result: expected null, got nothing$/],
    ];
    for (const [name, type, value, expected] of cases) {
        const deviations = metaModel.check(value, type, 'result');
        assert.equal(deviations.length, 1, `${name}: ${deviations.join('\n')}`);
        assert.match(deviations[0], expected, name);
    }
});

test('a message is checked against the type of its method, its direction and JSON-RPC\'s envelope', () => {
    const tally = { checked: 0, deviations: [] };
    const check = new MessageCheck(metaModel, tally);
    check.sent({ jsonrpc: '2.0', id: 0, method: 'initialize', params: { capabilities: {} } });
    check.sent({ jsonrpc: '2.0', id: 1, method: 'textDocument/foldingRange', params: {} });
    check.sent({ jsonrpc: '2.0', id: 1, method: 'shutdown' });
    const cases = [
        [{ jsonrpc: '2.0', id: 0, result: { capabilities: { hoverProvidr: true } } },
            /^the response to initialize: result\.capabilities\.hoverProvidr: ServerCapabilities has no such property$/],
        // Answers to one id come in the order asked.
        [{ jsonrpc: '2.0', id: 1, result: [{ startLine: 0, endLine: -1 }] },
            /^the response to textDocument\/foldingRange: result: expected FoldingRange\[\] \| null \[.*result\[0\]\.endLine: expected uinteger/],
        [{ jsonrpc: '2.0', id: 1, result: null }, null],
        [{ jsonrpc: '2.0', id: 1, result: null }, /^the response to id 1 \(asked by no request\): a result, but no request/],
        [{ jsonrpc: '2.0', id: null, error: { code: -32700, message: 'parse error', data: { at: [1, 2] } } }, null],
        [{ jsonrpc: '2.0', id: 7, error: { code: '-32600', message: 'no' } }, /error\.code: expected integer, got "-32600"$/],
        [{ jsonrpc: '2.0', id: 7, error: { code: -32600 } }, /error\.message: missing/],
        [{ jsonrpc: '2.0', id: 7 }, /has neither result and error$/],
        [{ id: 7, result: null }, /^a message that is no JSON-RPC 2\.0 object/],
        [{ jsonrpc: '2.0', method: 'textDocument/publishDiagnostics', params: diagnostics(diagnostic) }, null],
        [{ jsonrpc: '2.0', method: 'window/showMessage', params: { type: 1, message: 'out of step' } }, null],
        [{ jsonrpc: '2.0', method: 'window/showMessage', params: { type: 1 } },
            /^the notification window\/showMessage: params\.message: missing/],
        [{ jsonrpc: '2.0', method: 'textDocument/publishDiagnostic', params: {} }, /the meta model has no such notification$/],
        [{ jsonrpc: '2.0', method: 'textDocument/didOpen', params: {} }, /a server does not send it \(clientToServer\)$/],
        [{ jsonrpc: '2.0', id: 'r1', method: 'workspace/diagnostic/refresh' }, null],
        [{ jsonrpc: '2.0', id: 'r2', method: 'workspace/diagnostic/refresh', params: null }, /takes no params, got null$/],
        [{ jsonrpc: '2.0', id: 3.5, method: 'client/registerCapability', params: { registrations: [] } }, /its id 3\.5 is neither/],
    ];
    for (const [message, expected] of cases) {
        const deviations = check.received(message);
        if (expected) {
            assert.equal(deviations.length, 1, deviations.join('\n'));
            assert.match(deviations[0], expected);
        } else {
            assert.deepEqual(deviations, [], JSON.stringify(message));
        }
    }
    assert.equal(tally.checked, cases.length);
    assert.equal(tally.deviations.length, cases.filter(([, expected]) => expected).length);
});

// A fake server on the far side of the sessions' wiring, which answers each request as `answers` says.
function fakeSession(answers) {
    const tally = { checked: 0, deviations: [] };
    const toServer = new PassThrough();
    const toClient = new PassThrough();
    const connection = checkedConnection(toClient, toServer, new MessageCheck(metaModel, tally));
    const server = new lsp.StreamMessageReader(toServer);
    const send = (message) => toClient.write(frame(JSON.stringify({ jsonrpc: '2.0', ...message })));
    server.listen((message) => send({ id: message.id, ...answers[message.method] }));
    connection.listen();
    return { connection, tally, send, dispose: () => { connection.dispose(); server.dispose(); } };
}

test('through the sessions\' wiring a deviating answer fails its request, and every message is counted', async () => {
    const session = fakeSession({
        'textDocument/foldingRange': { result: [{ startLine: 0, endLine: 1, kind: 'comment', colapsedText: '#' }] },
        'textDocument/semanticTokens/full': { result: { data: [0, 0, 1, 0, 0] } },
    });
    try {
        const { connection, tally, send } = session;
        const failed = await connection.sendRequest(lsp.FoldingRangeRequest.type, { textDocument: { uri: 'file:///a.qz' } })
            .then(() => assert.fail('the deviating answer was taken'), (e) => e);
        assert.equal(failed.code, deviationCode);
        assert.match(failed.message, /result\[0\]\.colapsedText: FoldingRange has no such property/);
        assert.deepEqual(await connection.sendRequest(lsp.SemanticTokensRequest.type, { textDocument: { uri: 'file:///a.qz' } }),
            { data: [0, 0, 1, 0, 0] });

        // A deviating notification still reaches its handler, and is kept.
        const seen = new Promise((resolve) => connection.onNotification(lsp.PublishDiagnosticsNotification.type, resolve));
        send({ method: 'textDocument/publishDiagnostics', params: { uri: 'file:///a.qz', diagnostics: [{ range }] } });
        assert.equal((await seen).uri, 'file:///a.qz');
        assert.equal(tally.checked, 3);
        assert.equal(tally.deviations.length, 2);
        assert.match(tally.deviations[1], /params\.diagnostics\[0\]\.message: missing/);
    } finally {
        session.dispose();
    }
});

test('raw sessions are checked with the requests of their input', () => {
    const shutdown = request(4, 'shutdown');
    const input = Buffer.concat([frame(request(1, 'initialize', { capabilities: {} })), frame('{"jsonrpc": "2.0", "id": 2,'),
        frame(request(3, 'textDocument/semanticTokens/full', {})),
        Buffer.from(`content-length: ${shutdown.length}\r\nContent-Type: application/vscode-jsonrpc\r\n\r\n${shutdown}`),
        Buffer.from('Content-Length: 9\r\n\r\n{}')]);
    const answers = [
        { jsonrpc: '2.0', id: 1, result: { capabilities: {} } },
        { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'parse error' } },
        { jsonrpc: '2.0', id: 3, result: { data: [], resultid: '1' } },
        { jsonrpc: '2.0', id: 4, result: null },
    ];
    const check = new MessageCheck(metaModel);
    assert.deepEqual(checkRawSession(input, answers, check).map((d) => d.replace(/ \[.*/, '')),
        ['the response to textDocument/semanticTokens/full: result: expected SemanticTokens | null']);
});

test('a deviation in a session fails the test that ran it, even when the test looks at nothing', () => {
    // A test file of its own, whose only test feeds a deviating notification through the default wiring.
    const scratch = mkdtempSync(join(tmpdir(), 'qzls-meta-model-'));
    try {
        const file = join(scratch, 'deviates.test.mjs');
        writeFileSync(file, `
import { test } from 'node:test';
import { PassThrough } from 'node:stream';
import { checkedConnection, frame } from ${JSON.stringify(new URL('./support.mjs', import.meta.url).href)};
test('ignores what it is sent', async () => {
    const toClient = new PassThrough();
    const connection = checkedConnection(toClient, new PassThrough());
    const seen = new Promise((resolve) => connection.onNotification('window/logMessage', resolve));
    connection.listen();
    toClient.write(frame(JSON.stringify({ jsonrpc: '2.0', method: 'window/logMessage', params: { type: 9, message: 'm' } })));
    await seen;
    connection.dispose();
});
`);
        // Run as a plain script: under the test runner's own context it would not run its tests.
        const env = { ...process.env };
        delete env.NODE_TEST_CONTEXT;
        const run = spawnSync(process.execPath, ['--test-reporter=tap', file], { encoding: 'utf8', env });
        assert.equal(run.status, 1, run.stdout + run.stderr);
        assert.match(run.stdout, /^not ok 1 - ignores what it is sent$/m);
        assert.match(run.stdout, /params\.type: expected MessageType/);
        assert.match(run.stdout + run.stderr, /meta model: 1 messages checked/);
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
});
