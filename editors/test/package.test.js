'use strict';
// Builds the VS Code extension's .vsix with vsce, from the npm packages that npm ci installed, and
// checks what went in: the manifest, the license, the grammar, the language configuration, the client
// code and its runtime packages, and nothing of the tests or the development packages.

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { requiredEnvironment } = require('./lexemes');

const extensionDir = path.join(__dirname, '..', 'vscode');

// The entries of a zip archive, by name, with a way to read each.
function readZip(archive) {
    const end = archive.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
    assert.ok(end >= 0, 'no end of central directory: not a zip archive');
    const count = archive.readUInt16LE(end + 10);
    let offset = archive.readUInt32LE(end + 16);
    const entries = new Map();
    for (let i = 0; i < count; i += 1) {
        assert.strictEqual(archive.readUInt32LE(offset), 0x02014b50, 'bad central directory entry');
        const method = archive.readUInt16LE(offset + 10);
        const compressedSize = archive.readUInt32LE(offset + 20);
        const nameLength = archive.readUInt16LE(offset + 28);
        const extraLength = archive.readUInt16LE(offset + 30);
        const commentLength = archive.readUInt16LE(offset + 32);
        const localHeader = archive.readUInt32LE(offset + 42);
        const name = archive.toString('utf8', offset + 46, offset + 46 + nameLength);
        entries.set(name, () => {
            const dataStart = localHeader + 30 + archive.readUInt16LE(localHeader + 26) + archive.readUInt16LE(localHeader + 28);
            const data = archive.subarray(dataStart, dataStart + compressedSize);
            return method === 0 ? data : zlib.inflateRawSync(data);
        });
        offset += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

test('vsce packages the extension', () => {
    const workDir = requiredEnvironment('QZ_WORK_DIR');
    fs.rmSync(workDir, { recursive: true, force: true });
    fs.mkdirSync(workDir, { recursive: true });
    const vsix = path.join(workDir, 'qz.vsix');
    const vsce = path.join(extensionDir, 'node_modules', '.bin', 'vsce');
    assert.ok(fs.existsSync(vsce), `${vsce} is missing: run "npm ci --ignore-scripts" in ${extensionDir} (scripts/setup.sh does)`);

    const result = spawnSync(vsce, ['package', '--allow-missing-repository', '--out', vsix],
        { cwd: extensionDir, encoding: 'utf8', timeout: 120000 });
    assert.strictEqual(result.status, 0, `vsce failed:\n${result.stdout}${result.stderr}`);

    const entries = readZip(fs.readFileSync(vsix));
    for (const name of ['extension.vsixmanifest', 'extension/package.json', 'extension/language-configuration.json',
        'extension/syntaxes/qz.tmLanguage.json', 'extension/src/extension.js', 'extension/src/server.js',
        'extension/node_modules/vscode-languageclient/node.js', 'extension/node_modules/vscode-jsonrpc/package.json']) {
        assert.ok(entries.has(name), `${name} is missing from the package`);
    }
    const unwanted = [...entries.keys()].filter((name) => /^extension\/(test\/|node_modules\/(vscode-textmate|vscode-oniguruma|@vscode)\/)/.test(name));
    assert.deepStrictEqual(unwanted, []);

    const manifest = entries.get('extension.vsixmanifest')().toString('utf8');
    const source = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
    assert.match(manifest, new RegExp(`<Identity [^>]*Id="${source.name}"[^>]*Version="${source.version}"[^>]*Publisher="${source.publisher}"`));
    const packaged = JSON.parse(entries.get('extension/package.json')().toString('utf8'));
    assert.deepStrictEqual(packaged.contributes, source.contributes);
    assert.deepStrictEqual(entries.get('extension/syntaxes/qz.tmLanguage.json')(), fs.readFileSync(path.join(extensionDir, 'syntaxes/qz.tmLanguage.json')));

    // The project's license, as the manifest names it.
    assert.strictEqual(source.license, 'MIT');
    assert.match(manifest, /<License>extension\/LICENSE\.txt<\/License>/);
    assert.deepStrictEqual(entries.get('extension/LICENSE.txt')(), fs.readFileSync(path.join(extensionDir, '..', '..', 'LICENSE')));
});
