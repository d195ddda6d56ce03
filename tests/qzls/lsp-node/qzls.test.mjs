// qzls driven by vscode-jsonrpc and vscode-languageserver-protocol, the client libraries of VS Code:
// the lifecycle and its exit statuses, both position encodings, semantic tokens against qzlex's own
// tokens, and the error answers.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import lsp from 'vscode-languageserver-protocol/node.js';
import {
    startClient, runRaw, frame, request, notification, expectedTokens, generateSource, Positions, qzlsPath,
    projectVersion,
} from './support.mjs';

const uri = 'file:///work/test.qz';

// A server that never answers fails its test instead of hanging it.
const it = (name, body) => test(name, { timeout: 60_000 }, body);

function openParams(text, version = 1) {
    return { textDocument: { uri, languageId: 'qz', version, text } };
}

it('initialize announces the capabilities and the version, and shutdown then exit ends with 0', async () => {
    const client = await startClient();
    const { capabilities, serverInfo } = client.initialized;
    assert.equal(capabilities.positionEncoding, 'utf-16');
    assert.deepEqual(capabilities.textDocumentSync, { openClose: true, change: 2 });
    assert.deepEqual(capabilities.semanticTokensProvider.legend,
        { tokenTypes: ['keyword', 'operator', 'string', 'number', 'variable', 'comment'], tokenModifiers: [] });
    assert.deepEqual(capabilities.semanticTokensProvider.full, { delta: true });
    assert.equal(capabilities.semanticTokensProvider.range, true);
    assert.equal(capabilities.foldingRangeProvider, true);
    assert.equal(serverInfo.name, 'qzls');
    assert.equal(serverInfo.version, projectVersion);
    const status = await client.stop();
    assert.equal(status.code, 0);
    assert.equal(status.stderr, '');
});

it('the exit status says whether shutdown came first', async () => {
    const initialize = frame(request(1, 'initialize', { capabilities: {} }));
    const shutdown = frame(request(2, 'shutdown', null));
    const exit = frame(notification('exit', null));
    const cases = [
        { name: 'exit without shutdown', chunks: [initialize, exit], code: 1 },
        { name: 'end of input after shutdown', chunks: [initialize, shutdown], code: 0 },
        { name: 'end of input without shutdown', chunks: [initialize], code: 1 },
        { name: 'exit before initialize', chunks: [exit], code: 1 },
    ];
    for (const c of cases) {
        const result = await runRaw(c.chunks);
        assert.equal(result.code, c.code, c.name);
    }
    // exit ends the server at once, even while the input stays open.
    const open = await runRaw([initialize, shutdown, exit], { keepOpen: true });
    assert.equal(open.code, 0);
    assert.deepEqual(open.messages.map((m) => m.id), [1, 2]);
    // --stdio, which clients add to name the transport, names the only one there is.
    const named = await runRaw([initialize, shutdown, exit], { args: ['--stdio'] });
    assert.equal(named.code, 0);
    assert.deepEqual(named.messages.map((m) => m.id), [1, 2]);
});

it('positions follow the negotiated encoding in diagnostics and in changes', async () => {
    // Accents and an emoji before the error on its line.
    const text = 'x = "caf\u00e9" # \u00e9\u{1F600} # y =- 1\nz\r\n';
    for (const [encodings, expected, errorStart, yStart] of [[['utf-8', 'utf-16'], 'utf-8', 25, 23],
        [undefined, 'utf-16', 21, 19]]) {
        const client = await startClient({ encodings });
        assert.equal(client.initialized.capabilities.positionEncoding, expected);
        const opened = await client.open(uri, text, 3);
        assert.equal(opened.version, 3);
        assert.equal(opened.diagnostics.length, 1);
        const [diagnostic] = opened.diagnostics;
        assert.deepEqual(diagnostic.range, { start: { line: 0, character: errorStart },
            end: { line: 0, character: errorStart + 2 } });
        assert.equal(diagnostic.message, "unknown operator '=-'");
        assert.equal(diagnostic.code, 'UnknownSymbolOrOperand');
        assert.equal(diagnostic.source, 'qzls');
        assert.equal(diagnostic.severity, lsp.DiagnosticSeverity.Error);

        // Fix the error through its range, then add one after the emoji's comment, in the same encoding.
        const fixed = await client.change(uri, 4, [{ range: diagnostic.range, text: '-' }]);
        assert.deepEqual(fixed.diagnostics, []);
        assert.equal(fixed.version, 4);
        const broken = await client.change(uri, 5, [{
            range: { start: { line: 0, character: yStart }, end: { line: 0, character: yStart + 1 } },
            text: '^',
        }]);
        assert.equal(broken.diagnostics.length, 1);
        assert.deepEqual(broken.diagnostics[0].range, { start: { line: 0, character: yStart },
            end: { line: 0, character: yStart + 1 } });
        assert.equal(broken.diagnostics[0].message, "invalid character '^'");

        // A change without a range replaces the text.
        const replaced = await client.change(uri, 6, [{ text: '\u{1F600}' }]);
        assert.deepEqual(replaced.diagnostics.map((d) => d.range.end.character), [expected === 'utf-8' ? 4 : 2]);

        // Closing publishes no diagnostics, with the last version.
        const before = client.published.length;
        await client.connection.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
        const closed = await client.diagnosticsAfter(before, uri);
        assert.deepEqual(closed, { uri, version: 6, diagnostics: [] });
        assert.equal((await client.stop()).code, 0);
    }
});

// Every token that qzlex gives, at the position counted here, and comments over what remains.
function checkTokens(source, path, actual, encoding) {
    const expected = expectedTokens(path, source, encoding);
    const nonComments = actual.filter((t) => t.type !== 'comment');
    assert.deepEqual(nonComments, expected.tokens, `tokens of ${path} in ${encoding}`);
    checkComments(source, expected, actual.filter((t) => t.type === 'comment'));
}

// Comment tokens overlap no token of qzlex's, and every byte outside qzlex's tokens that is not
// whitespace lies in one.
function checkComments(source, expected, comments) {
    const { positions, covered } = expected;
    const bytes = Buffer.from(source, 'utf8');
    const kind = new Uint8Array(bytes.length);  // 1: in a token, 2: in a comment
    for (const [begin, end] of covered) {
        kind.fill(1, begin, end);
    }
    const offsetOf = new Map();
    for (let offset = 0; offset <= bytes.length; ++offset) {
        const { line, character } = positions.at(offset);
        const key = `${line}:${character}`;
        if (!offsetOf.has(key)) {
            offsetOf.set(key, offset);
        }
    }
    for (const comment of comments) {
        const begin = offsetOf.get(`${comment.line}:${comment.character}`);
        const end = offsetOf.get(`${comment.line}:${comment.character + comment.length}`);
        assert.ok(begin !== undefined && end !== undefined, `comment at ${comment.line}:${comment.character}`);
        for (let at = begin; at < end; ++at) {
            assert.notEqual(kind[at], 1, `a comment token over a token at byte ${at}`);
            kind[at] = 2;
        }
    }
    for (let at = 0; at < bytes.length; ++at) {
        if (kind[at] === 0 && ![0x20, 0x09, 0x0a, 0x0d].includes(bytes[at])) {
            assert.fail(`byte ${at} (${bytes[at]}) is neither whitespace nor in any token`);
        }
    }
}

it('semantic tokens are the lexer\'s tokens, on the examples and on generated source', async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'qzls-node-'));
    try {
        const files = readdirSync(process.env.EXAMPLES_DIR).filter((f) => f.endsWith('.qz'))
            .map((f) => ({ path: join(process.env.EXAMPLES_DIR, f) }));
        assert.ok(files.length >= 2);
        for (const f of files) {
            f.text = readFileSync(f.path, 'utf8');
        }
        for (let seed = 1; seed <= 6; ++seed) {
            const path = join(scratch, `generated-${seed}.qz`);
            const text = generateSource(seed, seed === 6 ? 200000 : 3000);
            writeFileSync(path, text);
            files.push({ path, text });
        }
        for (const encoding of ['utf-8', 'utf-16']) {
            const client = await startClient({ encodings: encoding === 'utf-8' ? ['utf-8'] : ['utf-16'] });
            for (const [i, f] of files.entries()) {
                const fileUri = `file:///work/file-${i}.qz`;
                const opened = await client.open(fileUri, f.text);
                assert.deepEqual(opened.diagnostics, [], f.path);
                checkTokens(f.text, f.path, await client.tokens(fileUri), encoding);
            }
            assert.equal((await client.stop()).code, 0);
        }
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
});

it('around an error the tokens on both sides are still given, and a range gives what it intersects', async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'qzls-node-'));
    try {
        const head = generateSource(11, 2000) + '\n';
        const tail = generateSource(12, 2000);
        const text = `${head} ^ ${tail}`;
        writeFileSync(join(scratch, 'head.qz'), head);
        writeFileSync(join(scratch, 'tail.qz'), tail);
        const client = await startClient();
        const opened = await client.open(uri, text);
        assert.deepEqual(opened.diagnostics.map((d) => d.message), ["invalid character '^'"]);
        const all = (await client.tokens(uri)).filter((t) => t.type !== 'comment');
        const headTokens = expectedTokens(join(scratch, 'head.qz'), head, 'utf-16').tokens;
        const headLines = new Positions(head, 'utf-16').lineEnds.length - 1;
        const tailTokens = expectedTokens(join(scratch, 'tail.qz'), tail, 'utf-16').tokens.map((t) => ({
            ...t, line: t.line + headLines, character: t.line === 0 ? t.character + 3 : t.character,
        }));
        assert.deepEqual(all, [...headTokens, ...tailTokens]);

        // A range from the middle of one line to the middle of another.
        const full = await client.tokens(uri);
        const range = { start: { line: 5, character: 3 }, end: { line: 9, character: 2 } };
        const before = (a, b) => a.line < b.line || (a.line === b.line && a.character < b.character);
        const intersecting = full.filter((t) =>
            before({ line: t.line, character: t.character }, range.end) &&
            before(range.start, { line: t.line, character: t.character + t.length }));
        assert.ok(intersecting.length > 0);
        assert.deepEqual(await client.tokens(uri, range), intersecting);
        assert.equal((await client.stop()).code, 0);
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
});

it('the error answers', async () => {
    const client = await startClient();
    const { connection } = client;
    const failure = async (promise) => promise.then(() => assert.fail('the request succeeded'), (e) => e);
    assert.equal((await failure(connection.sendRequest('textDocument/hover', { textDocument: { uri } }))).code,
        lsp.ErrorCodes.MethodNotFound);
    assert.equal((await failure(connection.sendRequest(lsp.SemanticTokensRequest.type,
        { textDocument: { uri: 'file:///nowhere.qz' } }))).code, lsp.ErrorCodes.InvalidParams);
    assert.equal((await failure(connection.sendRequest(lsp.FoldingRangeRequest.type, {}))).code,
        lsp.ErrorCodes.InvalidParams);
    await client.open(uri, 'x = 1\n');
    const beyond = { start: { line: 3, character: 0 }, end: { line: 4, character: 0 } };
    assert.equal((await failure(client.tokens(uri, beyond))).code, lsp.ErrorCodes.InvalidParams);
    // A character past the line's end is clamped.
    assert.deepEqual(await client.tokens(uri, { start: { line: 0, character: 4 }, end: { line: 0, character: 400 } }),
        [{ line: 0, character: 4, length: 1, type: 'number' }]);
    // A bad notification leaves the document as it was.
    await connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
        { textDocument: { uri, version: 2 }, contentChanges: [{ range: beyond, text: '^' }] });
    assert.equal((await client.tokens(uri)).length, 3);
    await connection.sendRequest(lsp.ShutdownRequest.type);
    assert.equal((await failure(connection.sendRequest(lsp.ShutdownRequest.type))).code, lsp.ErrorCodes.InvalidRequest);
    assert.equal((await failure(connection.sendRequest(lsp.InitializeRequest.type, { capabilities: {} }))).code,
        lsp.ErrorCodes.InvalidRequest);
    await connection.sendNotification(lsp.ExitNotification.type);
    const status = await client.exited;
    assert.equal(status.code, 0);
    assert.match(status.stderr, /ignored textDocument\/didChange: the range starts at 3:0, beyond the last line/);
    connection.dispose();
});

it('raw input the libraries would never send gets its answer, and the server goes on', async () => {
    const result = await runRaw([
        frame(request(1, 'textDocument/foldingRange', {})),
        frame(request(2, 'initialize', { capabilities: {} })),
        frame('{"jsonrpc": "2.0", "id": 3,'),
        frame('[1, 2]'),
        frame('{"jsonrpc": "2.0", "id": 4}'),
        frame('{"id": 5, "method": "shutdown"}'),
        frame('{"jsonrpc": "2.0", "method": "textDocument/didOpen"}'),
        frame(notification('$/cancelRequest', { id: 1 })),
        frame(notification('$/somethingNew', {})),
        frame(request(6, 'shutdown', null)),
        frame(notification('exit', null)),
    ]);
    assert.equal(result.code, 0);
    const answers = result.messages.map((m) => [m.id, m.error ? m.error.code : 'result']);
    assert.deepEqual(answers, [
        [1, lsp.ErrorCodes.ServerNotInitialized],
        [2, 'result'],
        [null, lsp.ErrorCodes.ParseError],
        [null, lsp.ErrorCodes.InvalidRequest],
        [4, lsp.ErrorCodes.InvalidRequest],
        [5, lsp.ErrorCodes.InvalidRequest],
        [6, 'result'],
    ]);
    assert.match(result.stderr, /ignored textDocument\/didOpen/);
});

it('a body over 64 MiB is skipped with the stream in step; a broken header ends the server with 1', async () => {
    const huge = frame(notification('textDocument/didOpen', { textDocument: { uri, languageId: 'qz', version: 1,
        text: 'x'.repeat(64 * 1024 * 1024) } }));
    const skipped = await runRaw([
        frame(request(1, 'initialize', { capabilities: {} })),
        huge,
        frame(request(2, 'textDocument/foldingRange', { textDocument: { uri } })),
        frame(request(3, 'shutdown', null)),
    ]);
    assert.equal(skipped.code, 0);
    assert.deepEqual(skipped.messages.map((m) => [m.id, m.error ? m.error.code : 'result']),
        [[1, 'result'], [2, lsp.ErrorCodes.InvalidParams], [3, 'result']]);
    assert.match(skipped.stderr, /a message of \d+ bytes, over the limit of 67108864, was skipped/);

    for (const header of ['Content-Type: text\r\n\r\n{}', 'Content-Length: -5\r\n\r\n', 'Content-Length: 1O\r\n\r\n',
        'Content-Length 2\r\n\r\n{}']) {
        const broken = await runRaw([frame(request(1, 'initialize', { capabilities: {} })), Buffer.from(header)],
            { keepOpen: true });
        assert.equal(broken.code, 1, header);
        assert.equal(broken.messages.length, 1);
        assert.match(broken.stderr, /^qzls: error: cannot read the message header: /m, header);
    }
});

it('--version and --help', async () => {
    const { spawnSync } = await import('node:child_process');
    const version = spawnSync(qzlsPath, ['--version'], { encoding: 'utf8' });
    assert.equal(version.status, 0);
    assert.equal(version.stdout, `qzls ${projectVersion}\n`);
    const help = spawnSync(qzlsPath, ['--help'], { encoding: 'utf8' });
    assert.equal(help.status, 0);
    assert.match(help.stdout, /Language Server Protocol/);
    assert.match(help.stdout, /^Usage: qzls \[OPTION\]\.\.\.\n/);
    assert.match(help.stdout, /^  -h, --help {8}show this help and exit$/m);
    const wrong = spawnSync(qzlsPath, ['--nonsense'], { encoding: 'utf8' });
    assert.equal(wrong.status, 2);
    assert.equal(wrong.stdout, '');
    assert.equal(wrong.stderr, "qzls: error: unknown option '--nonsense'\nUsage: qzls [OPTION]...\n" +
        "Run 'qzls --help' for more information.\n");
});

it('folding ranges and open documents that the client forgets are gone after close', async () => {
    const client = await startClient();
    await client.open(uri, 'func f() {\n  # one\n  two #\n  x = 1\n}\n');
    const ranges = await client.connection.sendRequest(lsp.FoldingRangeRequest.type, { textDocument: { uri } });
    assert.deepEqual(ranges, [{ startLine: 0, endLine: 3 }, { startLine: 1, endLine: 2, kind: 'comment' }]);
    const before = client.published.length;
    await client.connection.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
    await client.diagnosticsAfter(before, uri);
    await assert.rejects(client.connection.sendRequest(lsp.FoldingRangeRequest.type, { textDocument: { uri } }),
        (e) => e.code === lsp.ErrorCodes.InvalidParams);
    assert.equal((await client.stop()).code, 0);
});
