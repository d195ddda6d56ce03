// The playground page in Debian's Chromium, driven by playwright-core and served by serve.mjs: typed
// errors against qzlex's messages (the list, the underlines and the hover text), a click on an error,
// the token table against qzlex's dump, the text in the URL fragment, and the time from a keystroke to
// the updated page on a 1 MiB text. Screenshots go to QZ_SHOTS_DIR.

import assert from 'node:assert';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

function requiredEnvironment(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set: run this test through CTest, which sets it`);
    return value;
}

const workDir = requiredEnvironment('QZ_WORK_DIR');
const shotsDir = requiredEnvironment('QZ_SHOTS_DIR');
let server;
let browser;
let url;

before(async () => {
    fs.mkdirSync(workDir, { recursive: true });
    fs.mkdirSync(shotsDir, { recursive: true });
    server = await serve(requiredEnvironment('QZ_PLAYGROUND_SITE'), 0);
    url = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch({
        executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
        args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// Runs `action` in the page and waits for the token table that follows it.
async function withTable(page, action, argument) {
    const count = await page.evaluate(() => window.qz.timing.tableUpdates);
    await page.evaluate(action, argument);
    await page.waitForFunction((before) => window.qz.timing.tableUpdates > before, count);
}

async function openPage(address = url) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 760 } });
    const failures = [];
    page.on('pageerror', (error) => failures.push(error));
    page.on('request', (request) => {
        if (!request.url().startsWith(url)) failures.push(new Error(`fetched from elsewhere: ${request.url()}`));
    });
    await page.goto(address);
    await page.waitForSelector('body[data-ready="true"]');
    page.failures = failures;
    return page;
}

function qzlex(name, text, args) {
    const file = path.join(workDir, name);
    fs.writeFileSync(file, text);
    const result = spawnSync(requiredEnvironment('QZLEX'), [...args, '--color=never', file], { encoding: 'utf8' });
    return result.stdout;
}

const typedProgram = 'func <int> f(n) {\nx = 1 _ y;\nz =- 2\n# a comment #\ns = "never closed\nt = 3\n';

test('typed errors: the list, the underlines and the hover text are qzlex\'s', async () => {
    const page = await openPage();
    await page.click('.cm-content');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Delete');
    await page.keyboard.type(typedProgram);
    const text = await page.evaluate(() => window.qz.text());
    assert.strictEqual(text, typedProgram);
    assert.strictEqual(await page.evaluate(() => window.qz.scannedText()), typedProgram);
    const [{ errors }] = JSON.parse(qzlex('typed.qz', text, ['--format=json']));
    assert.ok(errors.length >= 4, 'the program has errors of several kinds');

    const listed = await page.$$eval('#errors li', (items) => items.map((item) => ({
        line: Number(item.dataset.line), column: Number(item.dataset.column), reason: item.dataset.reason, text: item.textContent,
    })));
    assert.deepStrictEqual(listed, errors.map(({ line, column, reason, message }) => ({
        line: line - 1, column: column - 1, reason, text: `${line}:${column}: error: ${message}`,
    })));
    assert.deepStrictEqual(await page.evaluate((source) => window.qz.diagnostics(source).map((d) => d.message), text),
        errors.map((error) => error.message));

    // One underline for each error, over its text (a literal never closed: to the end of its line).
    const underlined = await page.$$eval('.qz-error', (marks) => marks.map((mark) => mark.textContent));
    assert.deepStrictEqual(underlined, ['_', ';', '=-', '"never closed']);

    const mark = page.locator('.qz-error', { hasText: '=-' });
    await mark.hover();
    const hover = await page.waitForSelector('.qz-hover');
    const operatorError = errors.find((error) => error.reason === 'UnknownSymbolOrOperand');
    assert.strictEqual(await hover.textContent(), `error: ${operatorError.message}`);
    await page.screenshot({ path: path.join(shotsDir, 'typed-errors.png') });

    for (const item of listed) {
        await page.click(`#errors li[data-line="${item.line}"][data-column="${item.column}"]`);
        assert.deepStrictEqual(await page.evaluate(() => window.qz.cursor()), { line: item.line, column: item.column });
    }
    assert.deepStrictEqual(page.failures, []);
    await page.close();
});

test('the highlighting shows qzls\'s semantic classes', async () => {
    const page = await openPage();
    await page.evaluate(() => window.qz.setText('while x == 12 { return "s" } # c #\n'));
    const marks = await page.$$eval('.cm-content [class*="qz-"]', (spans) => spans.map((span) => [span.className, span.textContent]));
    assert.deepStrictEqual(marks, [['qz-keyword', 'while'], ['qz-variable', 'x'], ['qz-operator', '=='], ['qz-number', '12'],
        ['qz-keyword', 'return'], ['qz-string', '"s"'], ['qz-comment', '# c #']]);
    await page.close();
});

test('braces and comments over several lines fold, and nothing else does', async () => {
    const page = await openPage();
    await page.evaluate(() => window.qz.setText('func <int> f(n) {\n  x = { 1 }\n}\n# one\ntwo #\ny = 2 { }\n'));
    const folds = page.locator('.cm-foldGutter span[title="Fold line"]');
    assert.strictEqual(await folds.count(), 2);
    for (let fold = 0; fold < 2; fold += 1) await folds.first().click();
    assert.deepStrictEqual(await page.$$eval('.cm-line', (lines) => lines.map((line) => line.textContent)),
        ['func <int> f(n) {…}', '#…', 'y = 2 { }', '']);
    await page.close();
});

test('the token table of each example program is qzlex\'s dump', async () => {
    const page = await openPage();
    for (const name of ['Fib.qz', 'LawsOfMath.qz']) {
        await page.selectOption('#examples', name);
        await withTable(page, () => window.qz.view.dispatch({ selection: { anchor: 0 } }));
        const source = fs.readFileSync(path.join(requiredEnvironment('QZ_EXAMPLES_DIR'), name), 'utf8');
        assert.strictEqual(await page.evaluate(() => window.qz.text()), source);
        const rows = await page.$$eval('#tokens tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
        const dump = qzlex(name, source, []).split('\n').filter((line) => line !== '').map((line) => {
            const match = /^(\d+:\d+)\s+(\S+)\s+\| (.*)$/.exec(line);
            assert.ok(match, `qzlex printed ${line}`);
            return match.slice(1);
        });
        assert.ok(dump.length > 20);
        assert.deepStrictEqual(rows, dump, name);

        // window.qz.lex: the same tokens, positions 0-based.
        const tokens = await page.evaluate((text) => window.qz.lex(text).filter((lexeme) => lexeme.kind === 'token'), source);
        assert.deepStrictEqual(tokens.map((token) => token.type), dump.map((row) => row[1]));
        await page.screenshot({ path: path.join(shotsDir, `example-${name}.png`) });
    }
    // The row of the token under the cursor is marked.
    await withTable(page, () => window.qz.view.dispatch({ selection: { anchor: window.qz.view.state.doc.line(5).from } }));
    const current = await page.$eval('#tokens tr.current', (tr) => ({ line: tr.dataset.line, type: tr.dataset.type }));
    assert.strictEqual(current.line, '4');
    await page.close();
});

test('a link opens the same text', async () => {
    const page = await openPage();
    const text = 'x = "é 😀 ü"\n# over\ntwo lines #\ny = x + 1\n';
    await page.evaluate((source) => window.qz.setText(source), text);
    await page.waitForFunction(() => window.location.hash.startsWith('#code='));
    await page.waitForFunction((source) => window.location.hash !== '' && window.qz.text() === source, text);
    await page.waitForTimeout(400);
    const link = page.url();
    await page.close();
    const context = await browser.newContext();
    const fresh = await context.newPage();
    await fresh.goto(link);
    await fresh.waitForSelector('body[data-ready="true"]');
    assert.strictEqual(await fresh.evaluate(() => window.qz.text()), text);
    await context.close();
});

// About 1 MiB of code with an error every few hundred lines.
function largeText() {
    const lines = [];
    for (let i = 0; lines.join('\n').length < 1 << 20 && i < 1e6; i += 1) {
        lines.push(i % 300 === 7 ? `x${i} = a ; b` : `func <int> f${i}(n) { return n * ${i} + "s" # c # }`);
        if (i % 1000 === 999) lines.push(lines.splice(-1000).join('\n'));
    }
    return `${lines.join('\n')}\n`.slice(0, 1 << 20);
}

test('on a 1 MiB text, a keystroke updates the highlighting and the errors within 50 ms', async (t) => {
    const page = await openPage();
    const text = largeText();
    await page.evaluate((source) => window.qz.setText(source), text);
    const errorsBefore = await page.evaluate(() => window.qz.diagnostics(window.qz.text()).length);
    await page.evaluate(() => window.qz.view.dispatch({ selection: { anchor: window.qz.view.state.doc.line(3).to } }));
    await page.focus('.cm-content');
    const keystrokes = 11;
    for (let key = 0; key < keystrokes; key += 1) {
        const painted = await page.evaluate(() => window.qz.timing.updates);
        await page.keyboard.type('_');
        await page.waitForFunction((count) => window.qz.timing.painted > count, painted);
    }
    const { latencies, stages } = await page.evaluate(() => window.qz.timing);
    assert.strictEqual(latencies.length, keystrokes);
    assert.ok(await page.evaluate(() => window.qz.scannedText() === window.qz.text()), 'the lexer scanned the text typed');
    // Each underscore joined the error run before it or made a new one, and the page shows it.
    const summary = await page.textContent('#error-summary');
    assert.match(summary, new RegExp(`^${errorsBefore + 1} lexical errors`));
    assert.strictEqual(await page.$eval('#errors li', (item) => item.dataset.line), '2');
    assert.ok((await page.$$eval('.qz-error', (marks) => marks.map((mark) => mark.textContent))).includes('_'.repeat(keystrokes)));
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const stageNames = [...new Set(stages.flatMap(Object.keys))];
    const perStage = stageNames.map((name) => `${name} ${median(stages.map((stage) => stage[name] ?? 0)).toFixed(1)}`);
    t.diagnostic(`1 MiB text: keystroke to updated page ${latencies.map((ms) => ms.toFixed(1)).join(', ')} ms; median ${median(latencies).toFixed(1)}, max ${Math.max(...latencies).toFixed(1)} ms`);
    const tableTime = await page.evaluate(() => window.qz.timing.tableTime);
    t.diagnostic(`median ms by stage: ${perStage.join(', ')}; the token table, after the paint: ${tableTime.toFixed(1)}`);
    await page.screenshot({ path: path.join(shotsDir, 'large-text.png') });
    assert.ok(median(latencies) <= 50, `median of ${keystrokes} keystrokes: ${median(latencies)} ms`);
    await page.close();
});
