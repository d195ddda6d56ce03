// Diagnostics that the client asks for, driven by VS Code's protocol libraries: a document's report
// and `unchanged`, no publication to a client that pulls, the workspace report over a generated
// folder (a hidden folder, a symbolic-link loop, an open document whose editor text differs from the
// disk, unchanged entries, a file that cannot be read), and the registration of watched files with
// the refresh that follows a change.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import lsp from 'vscode-languageserver-protocol/node.js';
import { startClient, qzlsPath } from './support.mjs';

// A server that never answers fails its test instead of hanging it.
const it = (name, body) => test(name, { timeout: 60_000 }, body);

const pulling = { textDocument: { diagnostic: { dynamicRegistration: false } } };
const faulty = 'x =- 1 ;\nfunc f() { "open\n}\n';
const otherFaults = '\n\n  a ; b =- c\n';
const clean = 'func <int> f(int n) {\n    return n * 2\n}\n';

// A client whose server is killed when the test ends, so that a failing test does not hang the run.
async function started(t, options) {
    const client = await startClient(options);
    t.after(() => client.child.kill());
    return client;
}

// What the push path publishes for a text: the report must carry the same diagnostics.
async function publishedFor(t, text) {
    const client = await started(t);
    const { diagnostics } = await client.open('file:///oracle.qz', text);
    await client.stop();
    return diagnostics;
}

function temporaryFolder() {
    const folder = mkdtempSync(join(tmpdir(), 'qzls-pull-'));
    chmodSync(folder, 0o755);  // reachable by the unprivileged user of the permission test
    return folder;
}

function write(folder, name, text) {
    mkdirSync(join(folder, name, '..'), { recursive: true });
    writeFileSync(join(folder, name), text);
}

it('a document report has the published diagnostics, then unchanged; a pulling client gets nothing pushed', async (t) => {
    const client = await started(t, { capabilities: pulling });
    assert.deepEqual(client.initialized.capabilities.diagnosticProvider,
        { interFileDependencies: false, workspaceDiagnostics: true });
    const uri = 'file:///work/pulled.qz';
    const textDocument = { uri };
    await client.connection.sendNotification(lsp.DidOpenTextDocumentNotification.type,
        { textDocument: { uri, languageId: 'qz', version: 1, text: faulty } });
    const full = await client.connection.sendRequest(lsp.DocumentDiagnosticRequest.type, { textDocument });
    assert.equal(full.kind, 'full');
    const expected = await publishedFor(t, faulty);
    assert.ok(expected.length >= 3);
    assert.deepEqual(full.items, expected);

    const again = await client.connection.sendRequest(lsp.DocumentDiagnosticRequest.type,
        { textDocument, previousResultId: full.resultId });
    assert.deepEqual(again, { kind: 'unchanged', resultId: full.resultId });

    await client.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
        { textDocument: { uri, version: 2 }, contentChanges: [{ text: otherFaults }] });
    const changed = await client.connection.sendRequest(lsp.DocumentDiagnosticRequest.type,
        { textDocument, previousResultId: full.resultId });
    assert.equal(changed.kind, 'full');
    assert.notEqual(changed.resultId, full.resultId);
    assert.deepEqual(changed.items, await publishedFor(t, otherFaults));

    await assert.rejects(client.connection.sendRequest(lsp.DocumentDiagnosticRequest.type,
        { textDocument: { uri: 'file:///work/never-opened.qz' } }), { code: -32602 });
    await client.connection.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument });
    // A round trip, after which any publication would have arrived; no folder, so no files.
    assert.deepEqual(await client.connection.sendRequest(lsp.WorkspaceDiagnosticRequest.type,
        { previousResultIds: [] }), { items: [] });
    assert.deepEqual(client.published, []);
    assert.deepEqual(await client.stop(), { code: 0, signal: null, stderr: '' });
});

it('the workspace report covers the folder\'s source files, editor text first, and unchanged entries', async (t) => {
    const root = temporaryFolder();
    try {
        const disk = {
            'top.qz': faulty,
            'sub/deep.qz': clean,
            'sub/a b%#.qz': otherFaults,
            'open.qz': faulty,
            'many.qz': '; x\n'.repeat(150),  // more errors than a file's report holds
        };
        for (const [name, text] of Object.entries(disk)) {
            write(root, name, text);
        }
        write(root, '.hidden/skipped.qz', faulty);
        write(root, 'notes.txt', faulty);
        symlinkSync(root, join(root, 'sub', 'loop'));
        const editorText = otherFaults + faulty;

        const client = await started(t, {
            capabilities: pulling,
            initializeParams: { workspaceFolders: [{ uri: pathToFileURL(root).href, name: 'root' }] },
        });
        const openUri = pathToFileURL(join(root, 'open.qz')).href;
        await client.connection.sendNotification(lsp.DidOpenTextDocumentNotification.type,
            { textDocument: { uri: openUri, languageId: 'qz', version: 5, text: editorText } });
        const report = async (previousResultIds) =>
            (await client.connection.sendRequest(lsp.WorkspaceDiagnosticRequest.type, { previousResultIds })).items;

        const first = await report([]);
        assert.deepEqual(first.map((item) => fileURLToPath(item.uri)),
            ['many.qz', 'open.qz', 'sub/a b%#.qz', 'sub/deep.qz', 'top.qz'].map((name) => join(root, name)));
        assert.equal(first[0].items.length, 100);
        assert.equal(first[2].uri, pathToFileURL(join(root, 'sub/a b%#.qz')).href);
        for (const item of first) {
            const name = fileURLToPath(item.uri).slice(root.length + 1);
            const isOpen = item.uri === openUri;
            assert.equal(item.kind, 'full', name);
            assert.equal(item.version, isOpen ? 5 : null, name);
            assert.deepEqual(item.items, await publishedFor(t, isOpen ? editorText : disk[name]), name);
        }

        const held = first.map((item) => ({ uri: item.uri, value: item.resultId }));
        const second = await report(held);
        assert.deepEqual(second, first.map(({ uri, resultId, version }) =>
            ({ kind: 'unchanged', resultId, uri, version })));

        // A file changed on disk and the open document changed in the editor are reported afresh.
        writeFileSync(join(root, 'top.qz'), otherFaults);
        await client.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
            { textDocument: { uri: openUri, version: 6 }, contentChanges: [{ text: clean }] });
        const third = await report(held);
        assert.deepEqual(third.map((item) => item.kind), ['unchanged', 'full', 'unchanged', 'unchanged', 'full']);
        assert.deepEqual(third[1].items, []);
        assert.equal(third[1].version, 6);
        assert.deepEqual(third[4].items, await publishedFor(t, otherFaults));
        assert.deepEqual(client.published, []);
        assert.deepEqual(await client.stop(), { code: 0, signal: null, stderr: '' });

        // rootUri stands for the folder when there are no workspace folders.
        const byRoot = await started(t, { capabilities: pulling, initializeParams: { rootUri: pathToFileURL(root).href } });
        const items = (await byRoot.connection.sendRequest(lsp.WorkspaceDiagnosticRequest.type,
            { previousResultIds: [] })).items;
        assert.deepEqual(items.map((item) => item.uri), first.map((item) => item.uri));
        assert.equal((await byRoot.stop()).code, 0);
    } finally {
        rmSync(root, { recursive: true, force: true });
    }
});

it('a file that cannot be read is left out of the workspace report with a line on standard error', async (t) => {
    const root = temporaryFolder();
    try {
        write(root, 'readable.qz', faulty);
        write(root, 'secret.qz', faulty);
        chmodSync(join(root, 'secret.qz'), 0o000);
        // Root reads every file: then the server runs as nobody, from a copy that nobody can reach.
        let command = [qzlsPath];
        if (process.getuid() === 0) {
            copyFileSync(qzlsPath, join(root, 'qzls'));
            chmodSync(join(root, 'qzls'), 0o755);
            command = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', join(root, 'qzls')];
        }
        const child = spawn(command[0], command.slice(1), { stdio: ['pipe', 'pipe', 'pipe'] });
        t.after(() => child.kill());
        let stderr = '';
        child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
        const closed = new Promise((resolve) => child.on('close', resolve));
        const connection = lsp.createProtocolConnection(new lsp.StreamMessageReader(child.stdout),
            new lsp.StreamMessageWriter(child.stdin));
        connection.listen();
        await connection.sendRequest(lsp.InitializeRequest.type,
            { processId: null, rootUri: pathToFileURL(root).href, capabilities: pulling });
        const { items } = await connection.sendRequest(lsp.WorkspaceDiagnosticRequest.type, { previousResultIds: [] });
        await connection.sendRequest(lsp.ShutdownRequest.type);
        await connection.sendNotification(lsp.ExitNotification.type);
        assert.equal(await closed, 0, stderr);
        connection.dispose();
        assert.deepEqual(items.map((item) => item.uri), [pathToFileURL(join(root, 'readable.qz')).href]);
        assert.match(stderr, new RegExp(`^qzls: cannot read ${join(root, 'secret.qz')}: .*permission`, 'im'));
    } finally {
        rmSync(root, { recursive: true, force: true });
    }
});

it('watched files are registered when the client allows it, and a change asks for a refresh', async (t) => {
    const client = await started(t, {
        capabilities: {
            workspace: { didChangeWatchedFiles: { dynamicRegistration: true }, diagnostics: { refreshSupport: true } },
        },
    });
    const registered = new Promise((resolve) => {
        client.connection.onRequest(lsp.RegistrationRequest.type, (params) => {
            resolve(params);
            return null;
        });
    });
    const refreshed = new Promise((resolve) => {
        client.connection.onRequest(lsp.DiagnosticRefreshRequest.type, () => {
            resolve(true);
            return null;
        });
    });
    const { registrations } = await registered;
    assert.equal(registrations.length, 1);
    assert.equal(registrations[0].method, 'workspace/didChangeWatchedFiles');
    assert.deepEqual(registrations[0].registerOptions, { watchers: [{ globPattern: '**/*.qz' }] });
    await client.connection.sendNotification(lsp.DidChangeWatchedFilesNotification.type,
        { changes: [{ uri: 'file:///work/changed.qz', type: lsp.FileChangeType.Changed }] });
    assert.equal(await refreshed, true);
    // The client's answers to both requests were taken without a word.
    assert.deepEqual(await client.stop(), { code: 0, signal: null, stderr: '' });
});
