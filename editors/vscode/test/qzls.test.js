'use strict';
// The extension with the real qzls (QZLS_PATH, set by CTest): the language client that VS Code
// extensions use starts it as the extension does, completes the handshake, and shuts it down; through
// that client a document is opened, completed and renamed.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { createStub, installStub } = require('./vscode-stub');

const vscode = createStub();
installStub(vscode.stub);

// The client that the extension starts, caught as it starts.
let startedClient = null;
const { LanguageClient } = require('vscode-languageclient/node');
const start = LanguageClient.prototype.start;
LanguageClient.prototype.start = function startAndKeep(...args) {
    startedClient = this;
    return start.apply(this, args);
};

test('the extension starts qzls and stops it', async () => {
    const server = process.env.QZLS_PATH;
    assert.ok(server && fs.existsSync(server), `QZLS_PATH must name the built qzls, not ${server}`);
    vscode.settings['qz.server.path'] = server;
    const extension = require('../src/extension');
    await extension.activate({ subscriptions: [] });
    assert.deepStrictEqual(vscode.recorded.errors, []);

    const uri = 'file:///work/extension.qz';
    const text = 'func total(count) {\n  return co\n} # count #';
    await startedClient.sendNotification('textDocument/didOpen',
        { textDocument: { uri, languageId: 'qz', version: 4, text } });
    const completion = await startedClient.sendRequest('textDocument/completion',
        { textDocument: { uri }, position: { line: 1, character: 11 } });
    const labels = completion.items.map((item) => item.label);
    assert.deepStrictEqual(labels, ['for', 'while', 'if', 'elif', 'else', 'return', 'func', 'count', 'total']);
    assert.deepStrictEqual(completion.items[7].textEdit.range,
        { start: { line: 1, character: 9 }, end: { line: 1, character: 11 } });

    // The library announces documentChanges, so the edit names the document's version.
    const edit = await startedClient.sendRequest('textDocument/rename',
        { textDocument: { uri }, position: { line: 0, character: 12 }, newName: 'items' });
    assert.strictEqual(edit.documentChanges.length, 1);
    assert.deepStrictEqual(edit.documentChanges[0].textDocument, { uri, version: 4 });
    const lines = text.split('\n');
    for (const { range, newText } of [...edit.documentChanges[0].edits].reverse()) {
        assert.strictEqual(range.start.line, range.end.line);
        const line = lines[range.start.line];
        lines[range.start.line] = line.slice(0, range.start.character) + newText + line.slice(range.end.character);
    }
    assert.strictEqual(lines.join('\n'), 'func total(items) {\n  return co\n} # count #', 'the comment is left alone');

    await extension.deactivate();
    assert.deepStrictEqual(vscode.recorded.errors, []);
});
