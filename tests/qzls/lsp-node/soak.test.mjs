// A long session: 10,000 incremental changes to one 64 KiB document, each answered with its
// diagnostics, and every 50 changes semantic tokens, folding ranges, a completion and a rename of an
// inserted name, whose edit is sent back as a further change. The server's resident memory at
// the end must be within 10% of what it was after the first hundred changes. Run on the plain build:
// a sanitizer's quarantine holds freed memory and would hide what this looks for.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import lsp from 'vscode-languageserver-protocol/node.js';
import { startClient, generateSource } from './support.mjs';

function residentKiB(pid) {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]);
}

test('10,000 changes to a 64 KiB document leave the memory where it was after 100', { timeout: 600_000 }, async () => {
    const uri = 'file:///work/soak.qz';
    const client = await startClient();
    const text = generateSource(7, 64 * 1024);
    await client.open(uri, text);
    const lines = text.split(/\r\n|\r|\n/).length;
    const edits = ['x', ' ^ ', '# open', '#', '"', '\u{1F600}', 'while (a == 1) {\n}\n', ''];
    let inserted = [];  // what is there to take out again, so that the document keeps its size
    let afterHundred = 0;
    let documentVersion = 1;
    // Renames the one-letter name just inserted at `position` to the other of `x` and `y`, so that the
    // document keeps its size, and applies the edit as a change.
    const renameInsertedName = async (position) => {
        const name = await client.connection.sendRequest('textDocument/prepareRename', { textDocument: { uri }, position });
        if (name === null || name.placeholder.length !== 1) {
            return;
        }
        const newName = name.placeholder === 'x' ? 'y' : 'x';
        const edit = await client.connection.sendRequest('textDocument/rename', { textDocument: { uri }, position, newName });
        const edits = edit.changes[uri];
        assert.ok(edits.length >= 1);
        const lastFirst = [...edits].reverse().map(({ range, newText }) => ({ range, text: newText }));
        assert.equal((await client.change(uri, ++documentVersion, lastFirst)).version, documentVersion);
    };
    for (let version = 2; version <= 10_001; ++version) {
        const line = (version * 7919) % (lines - 1);
        let change;
        if (inserted.length > 0 && version % 2 === 0) {
            const { at, text: added } = inserted.pop();
            const addedLines = added.split('\n');
            const end = addedLines.length === 1
                ? { line: at.line, character: at.character + added.length }
                : { line: at.line + addedLines.length - 1, character: addedLines.at(-1).length };
            change = { range: { start: at, end }, text: '' };
        } else {
            const added = edits[version % edits.length];
            const at = { line, character: 0 };
            inserted.push({ at, text: added });
            change = { range: { start: at, end: at }, text: added };
        }
        const published = await client.change(uri, ++documentVersion, [change]);
        assert.equal(published.version, documentVersion);
        if (version % 50 === 0) {
            await client.tokens(uri);
            await client.connection.sendRequest(lsp.FoldingRangeRequest.type, { textDocument: { uri } });
            const position = change.range.start;
            const completion = await client.connection.sendRequest('textDocument/completion', { textDocument: { uri }, position });
            // Nothing inside a comment or a literal, else every keyword among the items.
            assert.equal(completion.isIncomplete, false);
            assert.ok(completion.items.length === 0 || completion.items.filter((item) => item.kind === 14).length === 7);
            await renameInsertedName(position);
        }
        if (version === 101) {
            afterHundred = residentKiB(client.child.pid);
        }
    }
    const atEnd = residentKiB(client.child.pid);
    console.log(`qzls resident memory: ${afterHundred} KiB after 100 changes, ${atEnd} KiB after 10,000`);
    assert.ok(atEnd <= afterHundred * 1.1, `grew from ${afterHundred} KiB to ${atEnd} KiB`);
    assert.equal((await client.stop()).code, 0);
});
