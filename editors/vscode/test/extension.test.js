'use strict';
// The extension's own code under Node, on a stand-in for the module `vscode`: where it finds qzls,
// what it says when it cannot, and that the real language client library starts the program it
// found. The protocol between client and server is the server's tests' business.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createStub, installStub } = require('./vscode-stub');

const extensionDir = path.join(__dirname, '..');
const vscode = createStub();
installStub(vscode.stub);
const { findServer } = require('../src/server');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-extension-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function makeFile(relative, content, mode) {
    const file = path.join(scratch, relative);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, content);
    fs.chmodSync(file, mode);
    return file;
}

// A stand-in server that starts and records its arguments in `marker`.
function makeRecordingServer(folder) {
    const marker = path.join(scratch, folder, 'started-with');
    const script = path.join(__dirname, 'fake-server.js');
    const server = makeFile(`${folder}/qzls`,
        `#!/bin/sh\nQZ_FAKE_SERVER_MARKER='${marker}' exec '${process.execPath}' '${script}' "$@"\n`, 0o755);
    return { server, marker };
}

// A fresh copy of the extension, as VS Code loads it once per window.
function loadExtension() {
    for (const file of ['extension.js', 'server.js']) {
        delete require.cache[path.join(extensionDir, 'src', file)];
    }
    return require('../src/extension');
}

async function until(condition, what) {
    const deadline = Date.now() + 10000;
    while (!condition()) {
        if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

test('findServer: where qzls is looked for', () => {
    const inPath = makeFile('path/qzls', '#!/bin/sh\n', 0o755);
    makeFile('notexec/qzls', '#!/bin/sh\n', 0o644);
    makeFile('relative/qzls', '#!/bin/sh\n', 0o755);
    fs.mkdirSync(path.join(scratch, 'dir/qzls'), { recursive: true });
    const absolute = makeFile('elsewhere/my-qzls', '#!/bin/sh\n', 0o755);
    const notExecutable = path.join(scratch, 'notexec/qzls');
    const env = { PATH: [path.join(scratch, 'notexec'), 'relative', path.join(scratch, 'dir'), path.join(scratch, 'path')].join(path.delimiter) };
    process.chdir(scratch); // so that the relative PATH entry would find a program, were it searched

    const cases = [
        ['the default name in PATH, skipping what is no executable file', undefined, { path: inPath }],
        ['an empty setting means the default', '  ', { path: inPath }],
        ['an absolute path', absolute, { path: absolute }],
        ['another name in PATH', 'my-qzls', /"my-qzls" was not found in PATH/],
        ['an absolute path that does not exist', path.join(scratch, 'missing'), /missing" \(the setting "qz.server.path"\) does not exist\./],
        ['an absolute path that is not executable', notExecutable, /notexec\/qzls" \(the setting "qz.server.path"\) is not an executable file\./],
        ['an absolute path that is a folder', path.join(scratch, 'dir/qzls'), /is not an executable file/],
        ['a relative path', 'relative/qzls', /must be an absolute path or a program name, not "relative\/qzls"/],
    ];
    for (const [name, setting, expected] of cases) {
        const found = findServer(setting, env, 'linux');
        if (expected instanceof RegExp) {
            assert.strictEqual(found.path, undefined, name);
            assert.match(found.problem, expected, name);
        } else {
            assert.deepStrictEqual(found, expected, name);
        }
    }
    assert.match(findServer('qzls', { PATH: 'relative' }, 'linux').problem,
        /^The qz language server "qzls" was not found in PATH\. Install qzls, or set "qz.server.path" to its absolute path\. Highlighting works without it\.$/);
});

test('findServer: ~ stands for the home folder', (t) => {
    const home = path.join(scratch, 'home');
    const server = makeFile('home/bin/qzls', '#!/bin/sh\n', 0o755);
    const saved = process.env.HOME;
    process.env.HOME = home;
    t.after(() => { process.env.HOME = saved; });
    assert.deepStrictEqual(findServer('~/bin/qzls', {}, 'linux'), { path: server });
});

test('a missing server is reported, with a way to the setting, and nothing is started', async () => {
    vscode.reset();
    vscode.settings['qz.server.path'] = path.join(scratch, 'nowhere/qzls');
    vscode.state.answer = 'Open Settings';
    const context = { subscriptions: [] };
    await loadExtension().activate(context);
    await until(() => vscode.recorded.commands.length > 0, 'the settings to open');
    assert.deepStrictEqual(vscode.recorded.errors, [{
        message: `The qz language server "${path.join(scratch, 'nowhere/qzls')}" (the setting "qz.server.path") does not exist.`,
        actions: ['Open Settings'],
    }]);
    assert.deepStrictEqual(vscode.recorded.commands, [['workbench.action.openSettings', 'qz.server.path']]);
    assert.strictEqual(context.subscriptions.length, 1, 'the listener for setting changes');
});

test('the message can be dismissed', async () => {
    vscode.reset();
    vscode.settings['qz.server.path'] = 'relative/qzls';
    await loadExtension().activate({ subscriptions: [] });
    await new Promise((resolve) => setImmediate(resolve));
    assert.strictEqual(vscode.recorded.errors.length, 1);
    assert.deepStrictEqual(vscode.recorded.commands, []);
});

test('the client starts the server it found, with no arguments, and stops it', async () => {
    vscode.reset();
    const { server, marker } = makeRecordingServer('recording');
    vscode.settings['qz.server.path'] = server;
    const extension = loadExtension();
    await extension.activate({ subscriptions: [] });
    assert.deepStrictEqual(vscode.recorded.errors, []);
    assert.deepStrictEqual(JSON.parse(fs.readFileSync(marker, 'utf8')), [], 'qzls takes no arguments');
    await extension.deactivate();
    await until(() => fs.existsSync(`${marker}.exit`), 'the server to be told to exit');
});

test('deactivating while the server starts stops it once it has started', async () => {
    vscode.reset();
    const { server, marker } = makeRecordingServer('early-stop');
    vscode.settings['qz.server.path'] = server;
    const extension = loadExtension();
    const activation = extension.activate({ subscriptions: [] });
    await extension.deactivate();
    await activation;
    assert.deepStrictEqual(vscode.recorded.errors, []);
    await until(() => fs.existsSync(`${marker}.exit`), 'the server to be told to exit');
});

test('a program that cannot be started is reported', async () => {
    vscode.reset();
    const server = makeFile('broken/qzls', '#!/nonexistent/interpreter\n', 0o755);
    vscode.settings['qz.server.path'] = server;
    const extension = loadExtension();
    await extension.activate({ subscriptions: [] });
    const expected = `The qz language server "${server}" did not start: it could not be run. Its output is in the output channel "qz language server".`;
    await until(() => vscode.recorded.errors.some((error) => error.message === expected), `the message ${expected}`);
    await extension.deactivate();
});

test('a change of the setting restarts with the new path', async () => {
    vscode.reset();
    const missing = path.join(scratch, 'not-yet/qzls');
    vscode.settings['qz.server.path'] = missing;
    const extension = loadExtension();
    await extension.activate({ subscriptions: [] });
    assert.match(vscode.recorded.errors[0].message, /not-yet\/qzls" \(the setting "qz.server.path"\) does not exist/);

    const { server, marker } = makeRecordingServer('changed');
    vscode.settings['qz.server.path'] = server;
    const [listener] = vscode.recorded.configurationListeners;
    await listener({ affectsConfiguration: (section) => section === 'qz.server.path' });
    assert.deepStrictEqual(JSON.parse(fs.readFileSync(marker, 'utf8')), [], 'the server at the new path started');
    assert.strictEqual(vscode.recorded.errors.length, 1);
    await extension.deactivate();
});

test('the manifest: the language, its grammar and configuration, and the setting', () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
    const [language] = manifest.contributes.languages;
    assert.deepStrictEqual([language.id, language.extensions], ['qz', ['.qz']]);
    assert.ok(fs.existsSync(path.join(extensionDir, language.configuration)));
    const [grammar] = manifest.contributes.grammars;
    assert.deepStrictEqual([grammar.language, grammar.scopeName], ['qz', 'source.qz']);
    assert.ok(fs.existsSync(path.join(extensionDir, grammar.path)));
    const setting = manifest.contributes.configuration.properties['qz.server.path'];
    assert.deepStrictEqual([setting.default, setting.scope], ['qzls', 'machine']);
    assert.ok(fs.existsSync(path.join(extensionDir, manifest.main)));

    const configuration = JSON.parse(fs.readFileSync(path.join(extensionDir, language.configuration), 'utf8'));
    assert.deepStrictEqual(configuration.comments, { blockComment: ['#', '#'] });
    assert.deepStrictEqual(configuration.brackets, [['{', '}'], ['[', ']'], ['(', ')'], ['<', '>']]);
    assert.deepStrictEqual(configuration.autoClosingPairs.map((pair) => pair.open + pair.close), ['{}', '[]', '()', '<>', '""']);
});
