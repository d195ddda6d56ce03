// The playground page: a CodeMirror editor whose highlighting, error marks, hover text, folding, token
// table and list of errors all come from the WebAssembly lexer, relexing the whole text on each change.
// The text lives in the URL fragment; window.qz lets tests and scripts drive the page.

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { foldGutter, foldKeymap, foldService, codeFolding } from '@codemirror/language';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, hoverTooltip, keymap, lineNumbers } from '@codemirror/view';

import fib from '../../examples/Fib.qz';
import lawsOfMath from '../../examples/LawsOfMath.qz';
import { browserWasiImports, Field, DiagnosticField, WasmLexer } from './lexer.js';
import { readFragment, writeFragment } from './fragment.js';

const examples = { 'Fib.qz': fib, 'LawsOfMath.qz': lawsOfMath };
const maxListedErrors = 200;
const tableRows = 300;

// The class of a lexeme's mark: qzls's semantic class, which the module gives, or an error.
function markClass(result, i) {
    return result.word(i, Field.kind) === 2 ? 'error' : result.semanticClass(i);
}

// One mark for each class, made when first needed.
const marks = new Map();
function markOf(name) {
    if (!marks.has(name)) marks.set(name, Decoration.mark({ class: `qz-${name}` }));
    return marks.get(name);
}
const errorMark = Decoration.mark({ class: 'qz-error' });

function offsetOf(doc, line, column) {
    return Math.min(doc.line(line + 1).from + column, doc.length);
}

// The first lexeme that ends on `line` or later.
function firstLexemeFrom(result, line) {
    let low = 0;
    let high = result.lexemeCount;
    while (low < high) {
        const middle = (low + high) >>> 1;
        if (result.word(middle, Field.endLine) < line) low = middle + 1;
        else high = middle;
    }
    return low;
}

// The lexer's result for the document, renewed on every change.
const lexed = StateField.define({
    create: (state) => lexer.lex(state.doc.toString(), true),
    update: (result, transaction) => {
        if (!transaction.docChanged) return result;
        const text = timed('text', () => transaction.newDoc.toString());
        return lexer.lex(text, true, timed);
    },
});

function decorationsOf(view) {
    const result = view.state.field(lexed);
    const { doc } = view.state;
    const ranges = [];
    const errorRanges = new Map();
    for (let d = 0; d < result.diagnosticCount; d += 1) {
        errorRanges.set(result.diagnosticWord(d, DiagnosticField.lexeme), d);
    }
    for (const { from, to } of view.visibleRanges) {
        const lastLine = doc.lineAt(to).number - 1;
        for (let i = firstLexemeFrom(result, doc.lineAt(from).number - 1);
            i < result.lexemeCount && result.word(i, Field.line) <= lastLine; i += 1) {
            const name = markClass(result, i);
            if (name === null) continue;
            if (name === 'error') {
                const d = errorRanges.get(i);
                const start = offsetOf(doc, result.diagnosticWord(d, DiagnosticField.line), result.diagnosticWord(d, DiagnosticField.column));
                const end = offsetOf(doc, result.diagnosticWord(d, DiagnosticField.endLine), result.diagnosticWord(d, DiagnosticField.endColumn));
                ranges.push(errorMark.range(start, Math.max(end, start + 1 <= doc.length ? start + 1 : start)));
                continue;
            }
            const start = offsetOf(doc, result.word(i, Field.line), result.word(i, Field.column));
            const end = offsetOf(doc, result.word(i, Field.endLine), result.word(i, Field.endColumn));
            if (end > start) ranges.push(markOf(name).range(start, end));
        }
    }
    return Decoration.set(ranges, true);
}

const highlighting = ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = decorationsOf(view); }

    update(update) {
        if (update.docChanged || update.viewportChanged) this.decorations = timed('decorations', () => decorationsOf(update.view));
    }
}, { decorations: (plugin) => plugin.decorations });

// qzlex's message of the error under the pointer.
const errorHover = hoverTooltip((view, pos) => {
    const result = view.state.field(lexed);
    const { doc } = view.state;
    for (let d = 0; d < result.diagnosticCount; d += 1) {
        const diagnostic = result.diagnostic(d);
        const start = offsetOf(doc, diagnostic.line, diagnostic.column);
        const end = Math.max(offsetOf(doc, diagnostic.endLine, diagnostic.endColumn), start + 1);
        if (pos >= start && pos <= end) {
            return {
                pos: start, end, above: true,
                create: () => {
                    const dom = document.createElement('div');
                    dom.className = 'qz-hover';
                    dom.textContent = `error: ${diagnostic.message}`;
                    return { dom };
                },
            };
        }
        if (start > pos) break;
    }
    return null;
});

// Braces and comments over several lines, by the line they start on; worked out when first asked for.
const foldsOf = new WeakMap();
function foldRanges(result, doc) {
    let folds = foldsOf.get(result);
    if (folds) return folds;
    folds = new Map();
    const open = [];
    const openBrace = result.codeOf('Token::OpenBrace');
    const closeBrace = result.codeOf('Token::CloseBrace');
    for (let i = 0; i < result.lexemeCount; i += 1) {
        const kind = result.word(i, Field.kind);
        const line = result.word(i, Field.line);
        if (kind === 1 && result.word(i, Field.endLine) > line && !folds.has(line)) {
            folds.set(line, { from: offsetOf(doc, line, result.word(i, Field.column) + 1),
                to: offsetOf(doc, result.word(i, Field.endLine), result.word(i, Field.endColumn)) });
        } else if (kind === 0) {
            const code = result.word(i, Field.code);
            if (code === openBrace) open.push(i);
            if (code === closeBrace && open.length > 0) {
                const start = open.pop();
                const startLine = result.word(start, Field.line);
                if (line > startLine && !folds.has(startLine)) {
                    folds.set(startLine, { from: offsetOf(doc, startLine, result.word(start, Field.endColumn)),
                        to: offsetOf(doc, line, result.word(i, Field.column)) });
                }
            }
        }
    }
    foldsOf.set(result, folds);
    return folds;
}

const folding = foldService.of((state, lineStart) => {
    const line = state.doc.lineAt(lineStart).number - 1;
    return timed('folds', () => foldRanges(state.field(lexed), state.doc)).get(line) ?? null;
});

// The list of errors below the editor; a click moves the cursor to the error. Entries that a change
// left as they were are kept, so that a keystroke lays out only the entries it moved.
function renderErrors(view) {
    const result = view.state.field(lexed);
    const list = document.getElementById('errors');
    const listed = Math.min(result.diagnosticCount, maxListedErrors);
    for (let d = 0; d < listed; d += 1) {
        const diagnostic = result.diagnostic(d);
        const item = list.children[d] ?? list.appendChild(document.createElement('li'));
        const text = `${diagnostic.line + 1}:${diagnostic.column + 1}: error: ${diagnostic.message}`;
        if (item.textContent === text && item.dataset.reason === diagnostic.reason) continue;
        Object.assign(item.dataset, { line: diagnostic.line, column: diagnostic.column, reason: diagnostic.reason });
        item.textContent = text;
    }
    while (list.children.length > listed) list.lastElementChild.remove();
    const more = result.diagnosticCount - listed;
    document.getElementById('error-summary').textContent = result.diagnosticCount === 0 ? 'No lexical errors'
        : `${result.diagnosticCount} lexical error${result.diagnosticCount === 1 ? '' : 's'}${more > 0 ? ` (the first ${listed} listed)` : ''}`;
}

// A token's cells as qzlex's dump prints them: LINE:COL (qzlex's, from the module), the type, and the
// text or EMPTY. A literal starts at its text, one byte after the quote.
function tokenRow(result, i, doc) {
    const literal = result.name(i) === 'Token::StringLiteral';
    const dumpLine = result.word(i, Field.dumpLine);
    const dumpColumn = result.word(i, Field.dumpColumn) + (literal ? 1 : 0);
    const type = result.name(i);
    const start = offsetOf(doc, result.word(i, Field.line), result.word(i, Field.column));
    const end = offsetOf(doc, result.word(i, Field.endLine), result.word(i, Field.endColumn));
    const userDefined = result.className(i) === 'UserDefined';
    const text = userDefined ? JSON.stringify(literal ? doc.sliceString(start + 1, end - 1) : doc.sliceString(start, end)) : 'EMPTY';
    const row = document.createElement('tr');
    // The data attributes keep the editor's 0-based position of the lexeme.
    Object.assign(row.dataset, { line: result.word(i, Field.line), column: result.word(i, Field.column), type, lexeme: i });
    for (const cell of [`${dumpLine}:${dumpColumn}`, type, text]) {
        row.appendChild(document.createElement('td')).textContent = cell;
    }
    return row;
}

// The last lexeme that starts at or before the cursor.
function lexemeAt(result, doc, pos) {
    const line = doc.lineAt(pos).number - 1;
    const column = pos - doc.line(line + 1).from;
    let i = firstLexemeFrom(result, line);
    while (i + 1 < result.lexemeCount && (result.word(i + 1, Field.line) < line
        || (result.word(i + 1, Field.line) === line && result.word(i + 1, Field.column) <= column))) i += 1;
    return i;
}

// The tokens around the one under the cursor, that one marked and scrolled to.
function renderTokens(view) {
    const result = view.state.field(lexed);
    const { doc } = view.state;
    const current = lexemeAt(result, doc, view.state.selection.main.head);
    const rows = [];
    for (let i = Math.max(0, current - tableRows / 2); i < result.lexemeCount && rows.length < tableRows; i += 1) {
        if (result.word(i, Field.kind) !== 0) continue;
        const row = tokenRow(result, i, doc);
        if (i === current) row.classList.add('current');
        rows.push(row);
    }
    const body = document.querySelector('#tokens tbody');
    body.replaceChildren(...rows);
    body.querySelector('tr.current')?.scrollIntoView({ block: 'nearest' });
}

// The table follows once the editor is painted, so that typing never waits for its layout.
let tokensTimer = null;
function scheduleTokens(editor) {
    clearTimeout(tokensTimer);
    tokensTimer = setTimeout(() => {
        const begin = performance.now();
        renderTokens(editor);
        timing.tableTime = performance.now() - begin;
        timing.tableUpdates += 1;
    }, 30);
}

// Each update's time from the key event that caused it to the frame that shows it.
// Where that time goes, stage by stage: `stages` has one record of milliseconds per keystroke.
const timing = { keyTime: null, latencies: [], stages: [], updates: 0, painted: 0, tableUpdates: 0 };
let stageTimes = {};
function timed(stage, work) {
    const begin = performance.now();
    const result = work();
    stageTimes[stage] = (stageTimes[stage] ?? 0) + performance.now() - begin;
    return result;
}
function recordUpdate() {
    timing.updates += 1;
    const keyTime = timing.keyTime;
    const stages = stageTimes;
    const updated = performance.now();
    timing.keyTime = null;
    stageTimes = {};
    requestAnimationFrame(() => setTimeout(() => {
        const painted = performance.now();
        if (keyTime !== null) {
            timing.latencies.push(painted - keyTime);
            timing.stages.push({ ...stages, paint: painted - updated });
        }
        timing.painted = timing.updates;
    }));
}

let fragmentTimer = null;
const pageUpdates = EditorView.updateListener.of((update) => {
    if (update.docChanged) {
        timed('errors', () => renderErrors(update.view));
        clearTimeout(fragmentTimer);
        fragmentTimer = setTimeout(() => writeFragment(update.state.doc.toString()), 250);
    }
    if (update.docChanged) recordUpdate();
    if (update.docChanged || update.selectionSet) scheduleTokens(update.view);
});

let lexer;
let view;

function setText(text) {
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent: 'input.paste' });
}

function moveTo(line, column) {
    const pos = offsetOf(view.state.doc, line, column);
    view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
    view.focus();
}

async function start() {
    let instance;
    const wasm = await WebAssembly.instantiateStreaming(fetch('qz.wasm'),
        browserWasiImports(() => instance.exports.memory));
    instance = wasm.instance;
    instance.exports._initialize();
    lexer = new WasmLexer(instance);

    const text = (await readFragment()) ?? fib;
    view = new EditorView({
        parent: document.getElementById('editor'),
        state: EditorState.create({
            doc: text,
            extensions: [lineNumbers(), history(), codeFolding(), foldGutter(), lexed, highlighting, errorHover, folding,
                pageUpdates, keymap.of([...defaultKeymap, ...historyKeymap, ...foldKeymap])],
        }),
    });
    view.contentDOM.addEventListener('keydown', (event) => { timing.keyTime = event.timeStamp; }, true);
    document.getElementById('errors').addEventListener('click', (event) => {
        const item = event.target.closest('li');
        if (item) moveTo(Number(item.dataset.line), Number(item.dataset.column));
    });
    const menu = document.getElementById('examples');
    for (const name of Object.keys(examples)) menu.appendChild(new Option(name, name));
    menu.addEventListener('change', () => { if (examples[menu.value]) setText(examples[menu.value]); });
    document.getElementById('scan-path').textContent = `first stage: ${lexer.scanPath()}`;
    renderErrors(view);
    renderTokens(view);

    window.qz = {
        lex: (source) => lexer.lex(source).lexemes(),
        diagnostics: (source) => lexer.lex(source).diagnostics(),
        setText,
        text: () => view.state.doc.toString(),
        cursor: () => {
            const { head } = view.state.selection.main;
            const line = view.state.doc.lineAt(head);
            return { line: line.number - 1, column: head - line.from };
        },
        timing,
        view,
    };
    document.body.dataset.ready = 'true';
}

start();
