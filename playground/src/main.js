// The playground page: a CodeMirror editor whose highlighting, error marks, hover text, folding, token
// table and list of errors all come from the WebAssembly lexer, rescanning the whole text on each change:
// the scan gives every lexeme's span in the editor's own offsets, and lines and columns are asked for
// only for what the page shows.
// The text lives in the URL fragment; window.qz lets tests and scripts drive the page.

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { foldGutter, foldKeymap, foldService, codeFolding } from '@codemirror/language';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, hoverTooltip, keymap, lineNumbers } from '@codemirror/view';

import fib from '../../examples/Fib.qz';
import lawsOfMath from '../../examples/LawsOfMath.qz';
import { browserWasiImports, Field, Mark, Span, WasmLexer } from './lexer.js';
import { readFragment, writeFragment } from './fragment.js';

const examples = { 'Fib.qz': fib, 'LawsOfMath.qz': lawsOfMath };
const maxListedErrors = 200;
const tableRows = 300;

// The class of a lexeme's mark: qzls's semantic class, which the module gives, or an error.
function markClass(scan, i) {
    return scan.span(i, Span.kind) === 2 ? 'error' : lexer.names[3].get(scan.span(i, Span.semantic)) ?? null;
}

// One mark for each class, made when first needed.
const marks = new Map();
function markOf(name) {
    if (!marks.has(name)) marks.set(name, Decoration.mark({ class: `qz-${name}` }));
    return marks.get(name);
}
const errorMark = Decoration.mark({ class: 'qz-error' });

// The scan of the document, renewed on every change. Only the page's lexer scans, so that a scan's
// details stay at hand until the next change.
const lexed = StateField.define({
    create: (state) => lexer.scan(state.doc.toString()),
    update: (scan, transaction) => {
        if (!transaction.docChanged) return scan;
        stageTimes.started ??= performance.now();
        const edits = [];
        transaction.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
            edits.push({ at: fromB, removed: toA - fromA, text: inserted.toString() });
        });
        return lexer.rescan(scan, edits, () => timed('text', () => transaction.newDoc.toString()), timed);
    },
});

// An error's underline: its mark, at least one character where the text has one.
function errorRange(scan, d, doc) {
    const start = scan.mark(d, Mark.offset);
    return [start, Math.max(start + scan.mark(d, Mark.length), Math.min(start + 1, doc.length))];
}

// The first error at or after the lexeme `i`.
function firstErrorFrom(scan, i) {
    let low = 0;
    let high = scan.diagnosticCount;
    while (low < high) {
        const middle = (low + high) >>> 1;
        if (scan.mark(middle, Mark.lexeme) < i) low = middle + 1;
        else high = middle;
    }
    return low;
}

// The marks of the lexemes on the visible lines, from their spans alone.
function decorationsOf(view) {
    const scan = view.state.field(lexed);
    const { doc } = view.state;
    const ranges = [];
    for (const visible of view.visibleRanges) {
        const last = doc.lineAt(visible.to).to;
        let i = scan.firstEndingAfter(doc.lineAt(visible.from).from, true);
        for (let d = firstErrorFrom(scan, i); i < scan.lexemeCount && scan.span(i, Span.offset) <= last; i += 1) {
            const name = markClass(scan, i);
            if (name === 'error') {
                const [start, end] = errorRange(scan, d, doc);
                ranges.push(errorMark.range(start, end));
                d += 1;
            } else if (name !== null && scan.span(i, Span.length) > 0) {
                ranges.push(markOf(name).range(scan.span(i, Span.offset), scan.end(i)));
            }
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
    const scan = view.state.field(lexed);
    for (let d = 0; d < scan.diagnosticCount; d += 1) {
        const [start, end] = errorRange(scan, d, view.state.doc);
        if (pos >= start && pos <= end) {
            const { message } = scan.details(0, 0, d, 1).diagnostic(d);
            return {
                pos: start, end, above: true,
                create: () => {
                    const dom = document.createElement('div');
                    dom.className = 'qz-hover';
                    dom.textContent = `error: ${message}`;
                    return { dom };
                },
            };
        }
        if (start > pos) break;
    }
    return null;
});

// The close brace that matches the open brace `open`, or undefined.
function closingBrace(scan, open, openBrace, closeBrace) {
    let depth = 0;
    for (let i = open + 1; i < scan.lexemeCount; i += 1) {
        if (scan.span(i, Span.kind) !== 0) continue;
        const code = scan.span(i, Span.code);
        if (code === openBrace) depth += 1;
        if (code === closeBrace && depth-- === 0) return i;
    }
    return undefined;
}

// The fold of the line [from, to]: a comment that goes on past it, or a brace closed on a later line;
// of several, the one that ends first, as the innermost of nested braces.
function foldOfLine(scan, from, to) {
    const openBrace = lexer.codeOf('Token::OpenBrace');
    const closeBrace = lexer.codeOf('Token::CloseBrace');
    let fold = null;
    let foldEnd = Infinity;
    for (let i = scan.firstEndingAfter(from, true); i < scan.lexemeCount && scan.span(i, Span.offset) <= to; i += 1) {
        const start = scan.span(i, Span.offset);
        const kind = scan.span(i, Span.kind);
        if (start < from || i > foldEnd) continue;
        if (kind === 1 && scan.end(i) > to) {
            fold = { from: start + 1, to: scan.end(i) };
            foldEnd = i;
        } else if (kind === 0 && scan.span(i, Span.code) === openBrace) {
            const close = closingBrace(scan, i, openBrace, closeBrace);
            if (close !== undefined && close < foldEnd && scan.span(close, Span.offset) > to) {
                fold = { from: scan.end(i), to: scan.span(close, Span.offset) };
                foldEnd = close;
            }
        }
    }
    return fold;
}

const folding = foldService.of((state, lineStart, lineEnd) => timed('folds', () => foldOfLine(state.field(lexed), lineStart, lineEnd)));

// The list of errors below the editor; a click moves the cursor to the error. Entries that a change
// left as they were are kept, so that a keystroke lays out only the entries it moved.
function renderErrors(view) {
    const scan = view.state.field(lexed);
    const list = document.getElementById('errors');
    const listed = Math.min(scan.diagnosticCount, maxListedErrors);
    const details = scan.details(0, 0, 0, listed);
    for (let d = 0; d < listed; d += 1) {
        const diagnostic = details.diagnostic(d);
        const item = list.children[d] ?? list.appendChild(document.createElement('li'));
        const text = `${diagnostic.line + 1}:${diagnostic.column + 1}: error: ${diagnostic.message}`;
        const offset = String(scan.mark(d, Mark.offset));
        if (item.textContent === text && item.dataset.reason === diagnostic.reason && item.dataset.offset === offset) continue;
        Object.assign(item.dataset, { line: diagnostic.line, column: diagnostic.column, reason: diagnostic.reason, offset });
        item.textContent = text;
    }
    while (list.children.length > listed) list.lastElementChild.remove();
    const more = scan.diagnosticCount - listed;
    document.getElementById('error-summary').textContent = scan.diagnosticCount === 0 ? 'No lexical errors'
        : `${scan.diagnosticCount} lexical error${scan.diagnosticCount === 1 ? '' : 's'}${more > 0 ? ` (the first ${listed} listed)` : ''}`;
}

// A token's cells as qzlex's dump prints them: LINE:COL (qzlex's, from the module), the type, and the
// text or EMPTY. A literal starts at its text, one byte after the quote.
function tokenRow(scan, details, i, doc) {
    const type = details.name(i);
    const literal = type === 'Token::StringLiteral';
    const dumpLine = details.word(i, Field.dumpLine);
    const dumpColumn = details.word(i, Field.dumpColumn) + (literal ? 1 : 0);
    const start = scan.span(i, Span.offset);
    const end = scan.end(i);
    const userDefined = details.className(i) === 'UserDefined';
    const text = userDefined ? JSON.stringify(literal ? doc.sliceString(start + 1, end - 1) : doc.sliceString(start, end)) : 'EMPTY';
    const row = document.createElement('tr');
    // The data attributes keep the editor's 0-based position of the lexeme.
    Object.assign(row.dataset, { line: details.word(i, Field.line), column: details.word(i, Field.column), type, lexeme: i });
    for (const cell of [`${dumpLine}:${dumpColumn}`, type, text]) {
        row.appendChild(document.createElement('td')).textContent = cell;
    }
    return row;
}

// The lexeme under the cursor: the last on its line that starts at or before it, else the line's first.
function lexemeAt(scan, doc, pos) {
    let i = scan.firstEndingAfter(doc.lineAt(pos).from, true);
    while (i + 1 < scan.lexemeCount && scan.span(i + 1, Span.offset) <= pos) i += 1;
    return i;
}

// The tokens around the one under the cursor, that one marked and scrolled to; their details asked
// for a range of lexemes at a time.
function renderTokens(view) {
    const scan = view.state.field(lexed);
    const { doc } = view.state;
    const current = lexemeAt(scan, doc, view.state.selection.main.head);
    const rows = [];
    for (let first = Math.max(0, current - tableRows / 2); first < scan.lexemeCount && rows.length < tableRows; first += tableRows) {
        const details = scan.details(first, tableRows);
        for (let i = first; i < first + details.lexemeCount && rows.length < tableRows; i += 1) {
            if (scan.span(i, Span.kind) !== 0) continue;
            const row = tokenRow(scan, details, i, doc);
            if (i === current) row.classList.add('current');
            rows.push(row);
        }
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
// Where that time goes, stage by stage: `stages` has one record of milliseconds per keystroke, with
// `input` the time before the editor's update starts and `editor` the editor's own part of the update.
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
            const { started, ...measured } = stages;
            const ours = Object.values(measured).reduce((sum, ms) => sum + ms, 0);
            timing.latencies.push(painted - keyTime);
            timing.stages.push({ input: started - keyTime, ...measured, editor: updated - started - ours, paint: painted - updated });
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

function moveTo(pos) {
    view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
    view.focus();
}

// A lexer of its own instance of the module, whose scans nothing else disturbs.
async function newLexer(module) {
    let instance = null;
    instance = await WebAssembly.instantiate(module, browserWasiImports(() => instance.exports.memory));
    instance.exports._initialize();
    return new WasmLexer(instance);
}

async function start() {
    const module = await WebAssembly.compileStreaming(fetch('qz.wasm'));
    lexer = await newLexer(module);
    // window.qz's calls lex on another instance, so that they leave the editor's scan as it was.
    const scripting = await newLexer(module);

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
        if (item) moveTo(Number(item.dataset.offset));
    });
    const menu = document.getElementById('examples');
    for (const name of Object.keys(examples)) menu.appendChild(new Option(name, name));
    menu.addEventListener('change', () => { if (examples[menu.value]) setText(examples[menu.value]); });
    document.getElementById('scan-path').textContent = `first stage: ${lexer.scanPath()}`;
    renderErrors(view);
    renderTokens(view);

    window.qz = {
        lex: (source) => scripting.lex(source).lexemes(),
        diagnostics: (source) => scripting.lex(source).diagnostics(),
        setText,
        text: () => view.state.doc.toString(),
        // The text that the editor's lexer last scanned, as its module holds it.
        scannedText: () => lexer.written(),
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
