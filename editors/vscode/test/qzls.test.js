'use strict';
// The extension with the real qzls (QZLS_PATH, set by CTest): the language client that VS Code
// extensions use starts it as the extension does, completes the handshake, and shuts it down.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { createStub, installStub } = require('./vscode-stub');

const vscode = createStub();
installStub(vscode.stub);

test('the extension starts qzls and stops it', async () => {
    const server = process.env.QZLS_PATH;
    assert.ok(server && fs.existsSync(server), `QZLS_PATH must name the built qzls, not ${server}`);
    vscode.settings['qz.server.path'] = server;
    const extension = require('../src/extension');
    await extension.activate({ subscriptions: [] });
    assert.deepStrictEqual(vscode.recorded.errors, []);
    await extension.deactivate();
    assert.deepStrictEqual(vscode.recorded.errors, []);
});
