// The buffers' layout is written once, in the enumerations of wasm/QzWasm.h: the reader in
// src/lexer.js must use exactly the same slots and record sizes. Each enumeration is read from the
// header (its members counted up from 0 as C++ numbers them) and compared, member by member, with the
// reader's object of the same record.

import assert from 'node:assert';
import fs from 'node:fs';
import test from 'node:test';

import * as lexer from '../src/lexer.js';

const header = fs.readFileSync(new URL('../../wasm/QzWasm.h', import.meta.url), 'utf8');

// The header's enumerations by name, each as its members' names and values in order.
function enumerations(text) {
    const code = text.replace(/\/\/[^\n]*/g, '');
    const found = new Map();
    for (const [, name, body] of code.matchAll(/enum\s+(\w+)\s*:\s*std::uint32_t\s*\{([^}]*)\}/g)) {
        const members = body.split(',').map((member) => member.trim()).filter((member) => member !== '');
        found.set(name, members.map((member, value) => {
            assert.match(member, /^Qz\w+$/, `${name}: the member "${member}" takes its number from its place`);
            return [member, value];
        }));
    }
    return found;
}

// Each enumeration, the reader's object for it, and the prefix that the header's member names carry
// beyond "Qz" (where one is left after it). The last member of each is the record's size, `words`.
const records = [
    { enumeration: 'QzHeader', reader: 'Header', prefix: '' },
    { enumeration: 'QzLexemeField', reader: 'Field', prefix: '' },
    { enumeration: 'QzDiagnosticField', reader: 'DiagnosticField', prefix: 'Diagnostic' },
    { enumeration: 'QzNameField', reader: 'NameField', prefix: 'Name' },
    { enumeration: 'QzScanHeader', reader: 'ScanHeader', prefix: 'Scan' },
    { enumeration: 'QzSpanField', reader: 'Span', prefix: 'Span' },
    { enumeration: 'QzMarkField', reader: 'Mark', prefix: 'Mark' },
];

// "QzDiagnosticEndLine" in QzDiagnosticField is the reader's "endLine"; "QzName" in QzNameField "name".
function readerName(member, prefix) {
    const bare = member.slice('Qz'.length);
    const unprefixed = bare.startsWith(prefix) && bare.length > prefix.length ? bare.slice(prefix.length) : bare;
    return unprefixed[0].toLowerCase() + unprefixed.slice(1);
}

test('every record of the header is one that the reader knows', () => {
    assert.deepStrictEqual([...enumerations(header).keys()].sort(), records.map((r) => r.enumeration).sort());
});

test('the reader uses the header\'s slots and record sizes', async (t) => {
    const found = enumerations(header);
    for (const { enumeration, reader, prefix } of records) {
        await t.test(`${enumeration} is ${reader}`, () => {
            const members = found.get(enumeration);
            assert.ok(members, `wasm/QzWasm.h has no enumeration ${enumeration}`);
            const [last, size] = members.at(-1);
            assert.match(last, /Words$/, `the last member of ${enumeration} is the record's size`);
            const expected = Object.fromEntries([
                ...members.slice(0, -1).map(([member, value]) => [readerName(member, prefix), value]),
                ['words', size],
            ]);
            assert.deepStrictEqual({ ...lexer[reader] }, expected);
        });
    }
});

test('the reader\'s mark of no string is the header\'s', () => {
    const [, value] = header.match(/QzNoString\s*=\s*(0x[0-9A-Fa-f]+)U?;/) ?? [];
    assert.ok(value, 'wasm/QzWasm.h has no QzNoString');
    assert.strictEqual(lexer.noString, Number(value));
});
