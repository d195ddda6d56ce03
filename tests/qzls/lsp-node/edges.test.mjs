// qzls where real clients push it: a request too large to read, answered from the head of its body;
// a lone surrogate in a document's text; a change that cannot be applied; columns in code points; and
// a position encoding forced from the command line on a client that would count otherwise.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import lsp from 'vscode-languageserver-protocol/node.js';
import { startClient, runRaw, frame, request, notification, parseFrames, qzlsPath } from './support.mjs';

const uri = 'file:///work/edges.qz';
const limit = 64 * 1024 * 1024;

const it = (name, body) => test(name, { timeout: 60_000 }, body);

// A frame of `size` bytes whose body starts with `head`, filled with 'x' and closed by `tail`, as
// pieces of at most 1 MiB, the filler one buffer written again and again.
function oversizedFrame(head, tail, size = limit + 1024) {
    const filler = Buffer.alloc(1 << 20, 'x');
    const pieces = [Buffer.from(`Content-Length: ${size}\r\n\r\n${head}`)];
    for (let left = size - head.length - tail.length; left > 0; left -= filler.length) {
        pieces.push(left >= filler.length ? filler : filler.subarray(0, left));
    }
    pieces.push(Buffer.from(tail));
    return pieces;
}

function answersOf(messages) {
    return messages.map((m) => [m.id, m.error ? m.error.code : 'result']);
}

it('an oversized request is answered with its id, quickly and without holding its body', async () => {
    const child = spawn(qzlsPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    let arrived = () => {};
    child.stdout.on('data', (chunk) => { out.push(chunk); arrived(); });
    const messages = () => {
        try {
            return parseFrames(Buffer.concat(out));
        } catch {
            return [];  // a frame is still on its way
        }
    };
    const answered = async (id) => {
        while (!messages().some((m) => m.id === id)) {
            await new Promise((resolve) => { arrived = resolve; });
        }
    };
    const write = async (bytes) => {
        if (!child.stdin.write(bytes)) {
            await new Promise((resolve) => child.stdin.once('drain', resolve));
        }
    };
    const peakMemory = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]) * 1024;

    await write(frame(request(1, 'initialize', { capabilities: {} })));
    await answered(1);
    const before = peakMemory();
    const started = Date.now();
    for (const piece of oversizedFrame('{"jsonrpc":"2.0","id":"big \\u00e9","method":"textDocument/didOpen",'
        + '"params":{"textDocument":{"uri":"file:///big.qz","languageId":"qz","version":1,"text":"', '"}}}')) {
        await write(piece);
    }
    await write(frame(request(2, 'shutdown', null)));
    await answered(2);
    const seconds = (Date.now() - started) / 1000;
    const grown = peakMemory() - before;
    child.stdin.end();
    const code = await new Promise((resolve) => child.on('close', resolve));

    assert.equal(code, 0);
    assert.ok(seconds < 10, `${seconds} s to skip the body`);
    assert.ok(grown < limit / 4, `the server grew by ${grown} bytes while it skipped a body of ${limit}`);
    const answers = messages();
    assert.deepEqual(answersOf(answers), [[1, 'result'], ['big é', lsp.ErrorCodes.InvalidRequest], [2, 'result']]);
    assert.match(answers[1].error.message, /^the message of 67109888 bytes is over the limit of 67108864 bytes/);
});

it('an oversized notification gets nothing, and a request whose id is out of reach gets a null id', async () => {
    const params = '"params":{"textDocument":{"uri":"file:///big.qz","languageId":"qz","version":1,"text":"';
    const result = await runRaw([
        frame(request(1, 'initialize', { capabilities: {} })),
        ...oversizedFrame(`{"jsonrpc":"2.0","method":"textDocument/didOpen",${params}`, '"}}}'),
        ...oversizedFrame(`{"jsonrpc":"2.0",${params}`, '"}},"id":5,"method":"textDocument/didOpen"}'),
        ...oversizedFrame('{"jsonrpc":"2.0","id":6.5,"method":"x","params":"', '"}'),
        frame(request(2, 'shutdown', null)),
    ]);
    assert.equal(result.code, 0);
    assert.deepEqual(answersOf(result.messages),
        [[1, 'result'], [null, lsp.ErrorCodes.InvalidRequest], [null, lsp.ErrorCodes.InvalidRequest], [2, 'result']]);
    assert.equal(result.stderr.match(/over the limit of 67108864, was skipped/g).length, 3);
});

it('a lone surrogate in a document is read as U+FFFD, one UTF-16 unit', async () => {
    const client = await startClient();
    // JSON.stringify writes each lone surrogate as its \u escape.
    const text = 'a = "\ud800b\udc00"\n\udbff c';
    const diagnostics = await client.open(uri, text);
    assert.deepEqual(diagnostics.diagnostics.map((d) => [d.code, d.range]), [
        ['InvalidCharacter', { start: { line: 1, character: 0 }, end: { line: 1, character: 1 } }],
    ]);
    assert.deepEqual((await client.tokens(uri)).map((t) => [t.line, t.character, t.length, t.type]), [
        [0, 0, 1, 'variable'], [0, 2, 1, 'operator'], [0, 4, 5, 'string'], [1, 2, 1, 'variable'],
    ]);
    assert.equal((await client.stop()).code, 0);
});

it('a change that cannot be applied is told, and the diagnostics say so until a whole text comes', async () => {
    const client = await startClient();
    const shown = [];
    client.connection.onNotification(lsp.ShowMessageNotification.type, (params) => shown.push(params));
    await client.open(uri, 'x = 1\n');
    const beyond = { start: { line: 7, character: 0 }, end: { line: 7, character: 2 } };
    const outOfStep = await client.change(uri, 2, [{ range: beyond, text: 'y' }]);
    assert.equal(shown.length, 1);
    assert.equal(shown[0].type, lsp.MessageType.Error);
    assert.ok(shown[0].message.includes(uri), shown[0].message);
    assert.equal(outOfStep.version, 2);
    assert.equal(outOfStep.diagnostics.length, 1);
    const [only] = outOfStep.diagnostics;
    assert.deepEqual(only.range, { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } });
    assert.equal(only.severity, lsp.DiagnosticSeverity.Error);
    assert.match(only.message, /out of step .* close the document and reopen it/);

    // An edit now is made to a text the server does not have: it is not applied, and the state stays.
    const still = await client.change(uri, 3, [{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } }, text: '^' }]);
    assert.deepEqual(still.diagnostics, outOfStep.diagnostics);
    assert.equal((await client.tokens(uri)).length, 3, 'the tokens are those of the text the server has');
    const mended = await client.change(uri, 4, [{ text: 'z ^' }]);
    assert.deepEqual(mended.diagnostics.map((d) => d.code), ['InvalidCharacter']);
    assert.equal(shown.length, 1);
    const status = await client.stop();
    assert.match(status.stderr, /ignored textDocument\/didChange: the range starts at 7:0, beyond the last line/);
});

// "😀" is one code point, two UTF-16 units, four bytes; "é" written as e and a combining mark is two code
// points.
const astral = '"\u{1F600}e\u0301" b\n\u{1F600} ^';
const columnsByEncoding = {
    'utf-32': { string: 5, b: 6, caret: 2, emoji: 1 },
    'utf-16': { string: 6, b: 7, caret: 3, emoji: 2 },
    'utf-8': { string: 9, b: 10, caret: 5, emoji: 4 },
};

async function checkColumns(client, encoding) {
    const columns = columnsByEncoding[encoding];
    assert.equal(client.initialized.capabilities.positionEncoding, encoding);
    const opened = await client.open(uri, astral);
    assert.deepEqual(opened.diagnostics.map((d) => [d.range.start.character, d.range.end.character]),
        [[0, columns.emoji], [columns.caret, columns.caret + 1]], encoding);
    assert.deepEqual((await client.tokens(uri)).map((t) => [t.line, t.character, t.length]),
        [[0, 0, columns.string], [0, columns.b, 1]], encoding);
    const caret = { start: { line: 1, character: columns.caret }, end: { line: 1, character: columns.caret + 1 } };
    const changed = await client.change(uri, 2, [{ range: caret, text: 'c' }]);
    assert.equal(changed.diagnostics.length, 1, `${encoding}: only the emoji is left`);
    assert.deepEqual((await client.tokens(uri)).at(-1), { line: 1, character: columns.caret, length: 1, type: 'variable' });
    assert.equal((await client.stop()).code, 0);
}

it('utf-32 is taken when offered, after utf-8 and utf-16, and counts code points', async () => {
    for (const [offered, chosen] of [[['utf-32'], 'utf-32'], [['utf-32', 'utf-16'], 'utf-16'],
        [['utf-32', 'utf-8'], 'utf-8']]) {
        await checkColumns(await startClient({ encodings: offered }), chosen);
    }
});

it('--position-encoding imposes its encoding whatever the client offers, and an unknown one is refused', async () => {
    for (const [forced, offered] of [['utf-8', undefined], ['utf-8', ['utf-16']], ['utf-32', ['utf-8', 'utf-16']],
        ['utf-16', ['utf-8']]]) {
        await checkColumns(await startClient({ encodings: offered, args: [`--position-encoding=${forced}`] }), forced);
    }
    for (const args of [['--position-encoding=utf-7'], ['--position-encoding'], ['--position-encoding=UTF-8']]) {
        const refused = spawnSync(qzlsPath, args, { encoding: 'utf8', input: '' });
        assert.equal(refused.status, 2, args.join(' '));
        assert.match(refused.stderr, /^qzls: error: .*--position-encoding/m);
        assert.match(refused.stderr, /\nUsage: qzls \[OPTION\]\.\.\.\nRun 'qzls --help' for more information\.\n$/);
        assert.equal(refused.stdout, '');
    }
    const help = spawnSync(qzlsPath, ['--help'], { encoding: 'utf8' });
    assert.match(help.stdout, /--position-encoding/);
    const raw = await runRaw([frame(request(1, 'initialize', { capabilities: {} })), frame(request(2, 'shutdown', null)),
        frame(notification('exit', null))], { args: ['--position-encoding', 'utf-32'] });
    assert.equal(raw.messages[0].result.capabilities.positionEncoding, 'utf-32');
});
