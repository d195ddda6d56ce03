'use strict';
// The Vim syntax of editors/vim, run by a headless Vim (vim -es -N -u NONE), or Neovim (nvim
// --headless) when QZ_VIM is nvim, with the package on its runtime path, against the lexer's lexemes:
// at every byte of every lexeme the syntax group means the lexeme's kind, and every byte between
// lexemes has no group. Each file is opened in a fresh editor and its last line is queried first, the
// query farthest from any comment or literal that opened above it. Lines are split at line feeds
// here (fileformats=unix), so a carriage return is a byte of its line and is checked; line feeds are
// not.

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { analyse, writeInputs, caseName, requiredEnvironment, newTally, finishFile, report } = require('./lexemes');

const packageDir = path.join(__dirname, '..', 'vim');
const dumpScript = path.join(__dirname, 'syntax-dump.vim');

const meaningOfGroup = {
    qzKeyword: 'keyword',
    qzOperator: 'operator',
    qzNumber: 'number',
    qzIdentifier: 'identifier',
    qzString: 'string',
    qzStringComment: 'string', // the part of a literal between two '#', text of the literal
    qzComment: 'comment',
    qzError: 'error',
    qzDelimiter: 'bracket',
    qzSeparator: 'separator',
    '-': 'none',
};

function editorMeaning(meaning) {
    if (['Comma', 'Colon'].includes(meaning)) return 'separator';
    if (/^(Open|Close)/.test(meaning)) return 'bracket';
    return meaning;
}

function vimString(text) {
    return `'${text.replace(/'/g, "''")}'`;
}

// The editor: vim, or nvim for Neovim, which runs the Lua twin of the dump script.
const editor = process.env.QZ_VIM || 'vim';
const editorName = editor === 'nvim' ? 'Neovim' : 'Vim';

function escapeForEx(file) {
    return file.replace(/[ \\%#|"]/g, '\\$&');
}

// The group name at each column of each buffer line, as the dump script writes them.
function runVim(file, dumpFile) {
    const [mode, dump] = editor === 'nvim'
        ? [['--headless'], `luafile ${escapeForEx(path.join(__dirname, 'syntax-dump.lua'))}`]
        : [['-es'], `source ${escapeForEx(dumpScript)}`];
    const result = spawnSync(editor, [
        ...mode, '-N', '-u', 'NONE', '-i', 'NONE',
        '--cmd', `set runtimepath^=${packageDir.replace(/[ ,\\]/g, '\\$&')}`,
        '-c', `set ${editor === 'nvim' ? '' : 'encoding=utf-8 '}fileencodings= fileformats=unix synmaxcol=0`,
        '-c', 'filetype plugin on',
        '-c', 'syntax on',
        '-c', `edit ${escapeForEx(file)}`,
        '-c', `let g:qz_dump_file = ${vimString(dumpFile)}`,
        '-c', dump,
        '-c', 'qall!',
    ], { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8', timeout: 120000 });
    if (result.error) {
        throw new Error(`cannot run ${editor} (scripts/setup.sh installs it): ${result.error.message}`);
    }
    assert.strictEqual(result.status, 0, `${editor} failed on ${file}: ${result.stdout}${result.stderr}`);
    const [header, ...lines] = fs.readFileSync(dumpFile, 'latin1').split('\n').filter((line) => line !== '');
    assert.strictEqual(header, 'filetype=qz syntax=qz', `${file}: the package did not take the file`);
    const groups = new Map();
    for (const line of lines) {
        const [lnum, ...runs] = line.split(' ');
        const columns = [];
        for (const run of runs) {
            const star = run.lastIndexOf('*');
            const name = run.slice(0, star);
            for (let n = Number(run.slice(star + 1)); n > 0; n -= 1) columns.push(name);
        }
        groups.set(Number(lnum), columns);
    }
    return groups;
}

function checkFile(tally, file, workDir) {
    const { bytes, lexemes, details, owner } = analyse(file);
    const groups = runVim(file, path.join(workDir, `${path.basename(file)}.syntax`));
    const checkedLexemes = new Set();
    let lnum = 1;
    let lineStart = 0;
    for (let i = 0; i < bytes.length; i += 1) {
        if (bytes[i] === 0x0a) {
            lnum += 1;
            lineStart = i + 1;
            continue;
        }
        const position = owner[i];
        const expected = position < 0 ? 'none' : editorMeaning(details[position].meaning);
        const group = (groups.get(lnum) || [])[i - lineStart];
        const actual = group === undefined ? 'missing' : meaningOfGroup[group] || `unknown group ${group}`;
        tally.bytes += 1;
        if (position >= 0) {
            checkedLexemes.add(position);
            const lexeme = lexemes[position];
            if (lexeme.index === i) {
                assert.deepStrictEqual([lexeme.line, lexeme.column], [lnum, i - lineStart + 1], `position of ${JSON.stringify(lexeme)}`);
            }
        }
        if (actual !== expected) {
            tally.disagreements += 1;
            if (tally.examples.length < 15) {
                tally.examples.push(`${caseName(file)}: line ${lnum} column ${i - lineStart + 1} (0x${bytes[i].toString(16)}) of ${position < 0 ? 'whitespace' : JSON.stringify(lexemes[position])}: expected ${expected}, got ${group}`);
            }
        }
    }
    finishFile(tally, details, checkedLexemes);
}

test(`the Vim syntax in ${editorName} gives every lexeme the group of its kind`, async (t) => {
    const workDir = requiredEnvironment('QZ_WORK_DIR');
    const inputs = writeInputs(workDir);
    for (const [name, files] of Object.entries(inputs)) {
        await t.test(name, (st) => {
            const tally = newTally();
            for (const file of files) checkFile(tally, file, workDir);
            report(st, editorName, name, tally);
        });
    }
});
