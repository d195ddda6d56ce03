// Starting qzls under the protocol libraries that VS Code uses, talking to it raw, and what the tests
// compare its answers with: qzlex's own tokens, positions counted independently here, and
// generated source. Every message qzls sends in these sessions is checked against the protocol's
// meta model: a deviation fails the test that was running.

import { spawn, spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { after, afterEach } from 'node:test';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import lsp from 'vscode-languageserver-protocol/node.js';
import { MetaModel, MessageCheck } from './metamodel.mjs';

function required(name) {
    const value = process.env[name];
    if (!value) {
        throw new Error(`${name} is not set; CTest hands it to this test`);
    }
    return value;
}

export const qzlsPath = required('QZLS_PATH');
export const qzlexPath = required('QZLEX_PATH');
export const examplesDir = required('EXAMPLES_DIR');
export const projectVersion = required('QZLS_VERSION');
export const metaModel = MetaModel.load(required('QZLS_META_MODEL'));

// What the sessions of this test file have checked. Each test fails on the deviations seen while it
// ran, and the file on any seen after its last test.
const tally = { checked: 0, deviations: [] };
const failOnDeviations = (when) => {
    const deviations = tally.deviations.splice(0);
    assert.deepEqual(deviations, [], `qzls deviated from the protocol's meta model ${when}`);
};
afterEach(() => failOnDeviations('during this test'));
after(() => {
    process.stderr.write(`meta model: ${tally.checked} messages checked\n`);
    failOnDeviations('after the last test');
});

// The error code of a response that deviated from the meta model, handed on in its place so that the
// request that waits for it fails.
export const deviationCode = -32900;

// A stream reader that passes every message through `check` before the connection sees it.
class CheckedReader extends lsp.StreamMessageReader {
    constructor(readable, check) {
        super(readable);
        this.check = check;
    }

    listen(callback) {
        return super.listen((message) => {
            const deviations = this.check.received(message);
            const isResponse = message.method === undefined && message.id !== undefined;
            callback(deviations.length > 0 && isResponse
                ? { jsonrpc: '2.0', id: message.id, error: { code: deviationCode, message: deviations.join('\n') } }
                : message);
        });
    }
}

// A stream writer that tells `check` of every message before writing it.
class RecordingWriter extends lsp.StreamMessageWriter {
    constructor(writable, check) {
        super(writable);
        this.check = check;
    }

    write(message) {
        this.check.sent(message);
        return super.write(message);
    }
}

// A protocol connection over a server's output and input whose every incoming message is checked.
export function checkedConnection(readable, writable, check = new MessageCheck(metaModel, tally)) {
    return lsp.createProtocolConnection(new CheckedReader(readable, check), new RecordingWriter(writable, check));
}

// Resolves with the exit status and everything written to standard error once the process ends.
function watchExit(child) {
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    // Once the server has gone, nothing more can be written to it.
    child.on('exit', () => child.stdin.destroy());
    return new Promise((resolve) => {
        child.on('close', (code, signal) => resolve({ code, signal, stderr }));
    });
}

// qzls behind a protocol connection of vscode-languageserver-protocol. `capabilities` are the client's
// further capabilities beside `general`, `initializeParams` further fields of the initialize request
// (such as `workspaceFolders`), `args` qzls's command-line arguments.
export async function startClient({ encodings, capabilities = {}, initializeParams = {}, args = [] } = {}) {
    const child = spawn(qzlsPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const exited = watchExit(child);
    const connection = checkedConnection(child.stdout, child.stdin);
    const published = [];
    const waiters = [];
    connection.onNotification(lsp.PublishDiagnosticsNotification.type, (params) => {
        published.push(params);
        for (const waiter of waiters.splice(0)) {
            waiter();
        }
    });
    connection.listen();
    const general = encodings ? { positionEncodings: encodings } : {};
    const initialized = await connection.sendRequest(lsp.InitializeRequest.type, {
        processId: process.pid,
        rootUri: null,
        ...initializeParams,
        capabilities: { ...capabilities, general: { ...general, ...capabilities.general } },
    });
    await connection.sendNotification(lsp.InitializedNotification.type, {});

    const client = {
        child,
        connection,
        exited,
        initialized,
        published,
        // The next diagnostics published for `uri` after `count` publications in all.
        async diagnosticsAfter(count, uri) {
            for (;;) {
                const found = published.slice(count).find((p) => p.uri === uri);
                if (found) {
                    return found;
                }
                await new Promise((resolve) => waiters.push(resolve));
            }
        },
        async open(uri, text, version = 1) {
            const before = published.length;
            await connection.sendNotification(lsp.DidOpenTextDocumentNotification.type,
                { textDocument: { uri, languageId: 'qz', version, text } });
            return client.diagnosticsAfter(before, uri);
        },
        async change(uri, version, contentChanges) {
            const before = published.length;
            await connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
                { textDocument: { uri, version }, contentChanges });
            return client.diagnosticsAfter(before, uri);
        },
        async tokens(uri, range) {
            const answer = range
                ? await connection.sendRequest(lsp.SemanticTokensRangeRequest.type, { textDocument: { uri }, range })
                : await connection.sendRequest(lsp.SemanticTokensRequest.type, { textDocument: { uri } });
            return decodeTokens(answer.data, initialized.capabilities.semanticTokensProvider.legend.tokenTypes);
        },
        async stop() {
            await connection.sendRequest(lsp.ShutdownRequest.type);
            await connection.sendNotification(lsp.ExitNotification.type);
            const status = await exited;
            connection.dispose();
            return status;
        },
    };
    return client;
}

// Frames for writing raw bytes to a server.
export function frame(body) {
    const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body, 'utf8');
    return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`, 'ascii'), bytes]);
}

// Splits a server's whole standard output into message bodies; fails on anything that is not a frame.
export function parseFrames(output) {
    const bodies = [];
    let at = 0;
    while (at < output.length) {
        const headerEnd = output.indexOf('\r\n\r\n', at);
        assert.notEqual(headerEnd, -1, `standard output holds bytes that are no frame: ${output.subarray(at, at + 80)}`);
        const header = output.subarray(at, headerEnd).toString('ascii');
        const match = /^Content-Length: (\d+)$/.exec(header);
        assert.ok(match, `unexpected header ${JSON.stringify(header)}`);
        const length = Number(match[1]);
        const start = headerEnd + 4;
        assert.ok(start + length <= output.length, 'a frame is cut off');
        bodies.push(JSON.parse(output.subarray(start, start + length).toString('utf8')));
        at = start + length;
    }
    return bodies;
}

// The messages qzls answered to raw input, checked against the meta model with the requests among
// that input; input that is no message is left out, as the server leaves it.
export function checkRawSession(input, messages, check = new MessageCheck(metaModel, tally)) {
    for (const body of frameBodies(input)) {
        try {
            check.sent(JSON.parse(body.toString('utf8')));
        } catch {
            // not JSON: the server answers it with a parse error, whose shape is checked below
        }
    }
    return messages.flatMap((message) => check.received(message));
}

// The bodies of whatever whole frames `input` holds, up to the first broken one (where the server
// stops reading). A header may have further fields beside its length.
function frameBodies(input) {
    const bodies = [];
    let at = 0;
    for (;;) {
        const headerEnd = input.indexOf('\r\n\r\n', at);
        const header = headerEnd === -1 ? '' : input.subarray(at, headerEnd).toString('ascii');
        const match = /^Content-Length: *(\d+) *$/im.exec(header);
        const start = headerEnd + 4;
        const end = match ? start + Number(match[1]) : Infinity;
        if (end > input.length) {
            return bodies;
        }
        bodies.push(input.subarray(start, end));
        at = end;
    }
}

// Runs qzls on raw input and resolves with its status, its messages and its standard error.
export function runRaw(chunks, { keepOpen = false, args = [] } = {}) {
    const child = spawn(qzlsPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const exited = watchExit(child);
    const out = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stdin.on('error', () => {});  // the server may end before it has read everything
    for (const chunk of chunks) {
        child.stdin.write(chunk);
    }
    if (!keepOpen) {
        child.stdin.end();
    }
    return exited.then((status) => {
        const messages = parseFrames(Buffer.concat(out));
        const deviations = checkRawSession(Buffer.concat(chunks.map((chunk) => Buffer.from(chunk))), messages);
        assert.deepEqual(deviations, [], 'qzls deviated from the protocol\'s meta model');
        return { ...status, messages };
    });
}

export function request(id, method, params) {
    return JSON.stringify({ jsonrpc: '2.0', id, method, params });
}

export function notification(method, params) {
    return JSON.stringify({ jsonrpc: '2.0', method, params });
}

export function decodeTokens(data, legend) {
    assert.equal(data.length % 5, 0);
    const tokens = [];
    let line = 0;
    let character = 0;
    for (let i = 0; i < data.length; i += 5) {
        line += data[i];
        character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
        assert.equal(data[i + 4], 0, 'no modifiers');
        tokens.push({ line, character, length: data[i + 2], type: legend[data[i + 3]] });
    }
    return tokens;
}

// The editor's position of every byte offset of a UTF-8 text, counted here on the JavaScript side:
// lines end at \n, \r\n and \r, columns count UTF-8 bytes or UTF-16 units of the characters before.
export class Positions {
    constructor(text, encoding) {
        const bytes = Buffer.from(text, 'utf8');
        this.lineOf = new Uint32Array(bytes.length + 1);
        this.columnOf = new Uint32Array(bytes.length + 1);
        this.lineEnds = [];  // byte offset where each line's text ends
        let line = 0;
        let column = 0;
        let offset = 0;
        const chars = Array.from(text);
        for (let i = 0; i < chars.length; ++i) {
            const char = chars[i];
            const size = Buffer.byteLength(char, 'utf8');
            for (let b = 0; b < size; ++b) {
                this.lineOf[offset + b] = line;
                this.columnOf[offset + b] = column;
            }
            if (char === '\n' || char === '\r') {
                this.lineEnds.push(offset);
                if (char === '\r' && chars[i + 1] === '\n') {
                    this.lineOf[offset + 1] = line;
                    this.columnOf[offset + 1] = column;
                    ++offset;
                    ++i;
                }
                ++line;
                column = 0;
            } else {
                column += encoding === 'utf-8' ? size : char.length;
            }
            offset += size;
        }
        this.lineOf[offset] = line;
        this.columnOf[offset] = column;
        this.lineEnds.push(offset);
        this.bytes = bytes;
    }

    at(offset) {
        return { line: this.lineOf[offset], character: this.columnOf[offset] };
    }

    // The span [begin, end) as one token a line, without line breaks.
    pieces(begin, end, type) {
        const pieces = [];
        while (begin < end) {
            const line = this.lineOf[begin];
            const pieceEnd = Math.min(end, this.lineEnds[line]);
            if (pieceEnd > begin) {
                const start = this.at(begin);
                pieces.push({ line, character: start.character, length: this.columnOf[pieceEnd] - start.character, type });
            }
            begin = line + 1 < this.lineEnds.length ? this.nextLineStart(line) : end;
        }
        return pieces;
    }

    nextLineStart(line) {
        const end = this.lineEnds[line];
        return end + (this.bytes[end] === 0x0d && this.bytes[end + 1] === 0x0a ? 2 : 1);
    }
}

const semanticTypeOfClass = { Keyword: 'keyword', Operator: 'operator' };

// qzlex's tokens of a file as the semantic tokens they should be (symbols other than `=` have none;
// a literal's span widened by its two quotes), and the byte spans that qzlex's tokens cover.
export function expectedTokens(path, text, encoding) {
    const run = spawnSync(qzlexPath, ['--format', 'json', path], { encoding: 'utf8', maxBuffer: 1 << 30 });
    assert.equal(run.status, 0, `qzlex failed on ${path}: ${run.stderr}`);
    const [file] = JSON.parse(run.stdout);
    const positions = new Positions(text, encoding);
    const tokens = [];
    const covered = [];
    for (const token of file.tokens) {
        let type = semanticTypeOfClass[token.class];
        let begin = token.index;
        let end = token.index + token.length;
        if (token.type === 'Token::StringLiteral') {
            type = 'string';
            begin -= 1;
            end += 1;
        } else if (token.type === 'Token::NumLiteral') {
            type = 'number';
        } else if (token.type === 'Token::Identifier') {
            type = 'variable';
        } else if (token.type === 'Token::Assign') {
            type = 'operator';
        }
        covered.push([begin, end]);
        if (type) {
            tokens.push(...positions.pieces(begin, end, type));
        }
    }
    return { tokens, covered, positions };
}

// Deterministic source of the language with what stresses positions: accents, CJK and emoji in
// comments and literals, literals and comments over several lines, comments inside literals, and
// all three kinds of line break.
export function generateSource(seed, targetBytes) {
    let state = seed >>> 0;
    const random = (n) => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state % n;
    };
    const pick = (list) => list[random(list.length)];
    const keywords = ['for', 'while', 'if', 'elseif', 'else', 'return', 'func'];
    const names = ['x', 'total', 'caf', 'Zeta', 'n', 'value'];
    const operators = ['+', '-', '*', '/', '%', '=', '=='];
    const symbols = [',', ':', '(', ')', '[', ']', '{', '}', '<', '>'];
    const words = ['caf\u00e9', '\u65e5\u672c', '\u{1F600}', 'na\u00efve', 'plain', '\u{1D11E}', '\u20ac5'];
    const breaks = ['\n', '\n', '\n', '\r\n', '\r'];
    const prose = () => Array.from({ length: 1 + random(4) }, () => pick(words)).join(pick([' ', '\t', pick(breaks)]));
    const pieces = [];
    let size = 0;
    while (size < targetBytes) {
        let piece;
        switch (random(9)) {
            case 0: piece = pick(keywords); break;
            case 1: piece = pick(names); break;
            case 2: piece = String(random(100000)); break;
            case 3: piece = pick(operators); break;
            case 4: piece = pick(symbols); break;
            case 5: piece = `"${prose()}"`; break;
            case 6: piece = `"${prose()}#${prose().replaceAll('#', '')}#${prose()}"`; break;
            case 7: piece = `#${prose()}${random(2) ? '"' : ''}#`; break;
            default: piece = pick(breaks) + (random(2) ? '\t' : ''); break;
        }
        pieces.push(piece, random(4) === 0 ? pick(breaks) : ' ');
        size += Buffer.byteLength(piece) + 1;
    }
    return pieces.join('');
}

// The byte offset of an editor's position in a text of `positions`, or undefined for none.
export function offsetAt(positions, position) {
    for (let offset = 0; offset < positions.lineOf.length; ++offset) {
        if (positions.lineOf[offset] === position.line && positions.columnOf[offset] === position.character) {
            return offset;
        }
    }
    return undefined;
}

// The text after the TextEdits `edits`, which do not overlap, their positions counted in `encoding`.
export function applyTextEdits(text, edits, encoding) {
    const positions = new Positions(text, encoding);
    const spans = edits.map((edit) => {
        const begin = offsetAt(positions, edit.range.start);
        const end = offsetAt(positions, edit.range.end);
        assert.ok(begin !== undefined && end !== undefined && begin <= end, `an edit at ${JSON.stringify(edit.range)}`);
        return { begin, end, newText: edit.newText };
    }).sort((a, b) => b.begin - a.begin);
    let bytes = positions.bytes;
    for (const { begin, end, newText } of spans) {
        bytes = Buffer.concat([bytes.subarray(0, begin), Buffer.from(newText, 'utf8'), bytes.subarray(end)]);
    }
    return bytes.toString('utf8');
}

// qzlex's lexical errors of a text, as its JSON output lists them (each with its reason and byte index).
export function lexicalErrors(text) {
    const scratch = mkdtempSync(join(tmpdir(), 'qzls-lex-'));
    try {
        const path = join(scratch, 'text.qz');
        writeFileSync(path, text);
        const run = spawnSync(qzlexPath, ['--format=json', '--check', path], { encoding: 'utf8', maxBuffer: 1 << 30 });
        assert.ok(run.status === 0 || run.status === 1, `qzlex failed: ${run.stderr}`);
        return JSON.parse(run.stdout)[0].errors;
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
}
