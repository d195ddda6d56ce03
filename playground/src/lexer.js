// The WebAssembly lexer seen from JavaScript: loads the module (wasm/QzWasm.h) and reads the one buffer
// that each call leaves, as lexeme objects or, for the page's hot path, as the raw words read in place:
// a scan's spans, and the full records of the few lexemes and diagnostics shown.

const kinds = ['token', 'comment', 'error'];

// The buffers' layout, as the enumerations of wasm/QzWasm.h give it (playground/test/layout.test.mjs
// checks that they agree).
export const Header = {
    lexemeCount: 0, diagnosticCount: 1, nameCount: 2, stringsOffset: 3, stringsLength: 4, firstLexeme: 5, firstDiagnostic: 6,
    words: 7,
};
export const Field = {
    kind: 0, code: 1, semantic: 2, line: 3, column: 4, endLine: 5, endColumn: 6, length: 7, byteIndex: 8, byteLength: 9,
    dumpLine: 10, dumpColumn: 11, words: 12,
};
export const DiagnosticField = {
    lexeme: 0, line: 1, column: 2, endLine: 3, endColumn: 4, message: 5, messageLength: 6, reason: 7, words: 8,
};
export const ScanHeader = { lexemeCount: 0, diagnosticCount: 1, words: 2 };
export const Span = { kind: 0, code: 1, semantic: 2, offset: 3, length: 4, words: 5 };
export const Mark = { lexeme: 0, offset: 1, length: 2, words: 3 };
export const NameField = { kind: 0, code: 1, name: 2, className: 3, words: 4 };
export const noString = 0xFFFFFFFF;
// Runs a stage that nobody measures.
const untimed = (stage, work) => work();

// The module needs only these of WASI: an empty environment, and an exit that is an error.
// `memory` gives the instance's memory once it exists.
export function browserWasiImports(memory) {
    return {
        wasi_snapshot_preview1: {
            environ_sizes_get: (countOut, sizeOut) => {
                const view = new DataView(memory().buffer);
                view.setUint32(countOut, 0, true);
                view.setUint32(sizeOut, 0, true);
                return 0;
            },
            environ_get: () => 0,
            proc_exit: (code) => { throw new Error(`the lexer stopped with ${code}`); },
        },
    };
}

// One lexed text, or some of its lexemes and diagnostics: the words of the buffer and its strings.
// Lexemes and diagnostics are numbered as in the whole text, from firstLexeme and firstDiagnostic.
export class LexResult {
    constructor(words, strings) {
        this.words = words;
        this.strings = strings;
        this.lexemeCount = words[Header.lexemeCount];
        this.diagnosticCount = words[Header.diagnosticCount];
        this.firstLexeme = words[Header.firstLexeme];
        this.firstDiagnostic = words[Header.firstDiagnostic];
        this.decoder = new TextDecoder();
        this.diagnosticsStart = Header.words + this.lexemeCount * Field.words;
        // By kind and code: the name of every token type, error reason and semantic class, and a type's class.
        this.names = [new Map(), null, new Map(), new Map()];
        this.classNames = new Map();
        const namesStart = this.diagnosticsStart + this.diagnosticCount * DiagnosticField.words;
        for (let n = 0; n < words[Header.nameCount]; n += 1) {
            const at = (field) => words[namesStart + n * NameField.words + field];
            this.names[at(NameField.kind)].set(at(NameField.code), this.string(at(NameField.name)));
            this.classNames.set(at(NameField.code), this.string(at(NameField.className)));
        }
    }

    string(offset) {
        return offset === noString ? null : this.decoder.decode(this.strings.subarray(offset, this.strings.indexOf(0, offset)));
    }

    word(lexeme, field) { return this.words[Header.words + (lexeme - this.firstLexeme) * Field.words + field]; }

    diagnosticWord(diagnostic, field) {
        return this.words[this.diagnosticsStart + (diagnostic - this.firstDiagnostic) * DiagnosticField.words + field];
    }

    kind(lexeme) { return kinds[this.word(lexeme, Field.kind)]; }

    // "Token::Identifier" and so on for a token, "InvalidCharacter" and so on for an error, else null.
    name(lexeme) { return this.names[this.word(lexeme, Field.kind)]?.get(this.word(lexeme, Field.code)) ?? null; }

    // The number of a token type, by its name.
    codeOf(typeName) { return [...this.names[0]].find(([, name]) => name === typeName)?.[0]; }

    // A token's class: "Keyword", "Operator", "UserDefined", "Symbols" or "Misc".
    className(lexeme) { return this.word(lexeme, Field.kind) === 0 ? this.classNames.get(this.word(lexeme, Field.code)) : null; }

    // The semantic class that qzls gives the lexeme ("keyword", "comment" and so on), or null.
    semanticClass(lexeme) { return this.names[3].get(this.word(lexeme, Field.semantic)) ?? null; }

    lexeme(i) {
        const kind = this.kind(i);
        const name = this.name(i);
        return {
            kind,
            type: kind === 'token' ? name : null,
            reason: kind === 'error' ? name : null,
            line: this.word(i, Field.line),
            column: this.word(i, Field.column),
            length: this.word(i, Field.length),
        };
    }

    lexemes() { return Array.from({ length: this.lexemeCount }, (_, i) => this.lexeme(this.firstLexeme + i)); }

    diagnostic(d) {
        const offset = this.diagnosticWord(d, DiagnosticField.message);
        const bytes = this.strings.subarray(offset, offset + this.diagnosticWord(d, DiagnosticField.messageLength));
        return {
            line: this.diagnosticWord(d, DiagnosticField.line),
            column: this.diagnosticWord(d, DiagnosticField.column),
            endLine: this.diagnosticWord(d, DiagnosticField.endLine),
            endColumn: this.diagnosticWord(d, DiagnosticField.endColumn),
            reason: this.names[2].get(this.diagnosticWord(d, DiagnosticField.reason)),
            message: this.decoder.decode(bytes),
        };
    }

    diagnostics() { return Array.from({ length: this.diagnosticCount }, (_, d) => this.diagnostic(this.firstDiagnostic + d)); }
}

// A scan of the text (qz_scan): each lexeme's kind, code, semantic class and place in UTF-16 units from
// the text's start, and each error's underline, read in place until the lexer's next scan; the full
// records of a range of them from `details`.
export class ScanResult {
    constructor(lexer, pointer) {
        this.lexer = lexer;
        this.pointer = pointer;
        this.lexemeCount = this.words[ScanHeader.lexemeCount];
        this.diagnosticCount = this.words[ScanHeader.diagnosticCount];
        this.marksStart = ScanHeader.words + this.lexemeCount * Span.words;
    }

    // A view of the module's memory, made anew when the memory has grown.
    get words() {
        const { buffer } = this.lexer.exports.memory;
        if (this.view?.buffer !== buffer) this.view = new Uint32Array(buffer, this.pointer);
        return this.view;
    }

    span(lexeme, field) { return this.words[ScanHeader.words + lexeme * Span.words + field]; }

    end(lexeme) { return this.span(lexeme, Span.offset) + this.span(lexeme, Span.length); }

    mark(diagnostic, field) { return this.words[this.marksStart + diagnostic * Mark.words + field]; }

    // The first lexeme that ends after `offset` (or reaches it, when `touching`).
    firstEndingAfter(offset, touching = false) {
        let low = 0;
        let high = this.lexemeCount;
        while (low < high) {
            const middle = (low + high) >>> 1;
            const end = this.end(middle);
            if (end < offset || (end === offset && !touching)) low = middle + 1;
            else high = middle;
        }
        return low;
    }

    // qz_details: the full records of the lexemes [firstLexeme, firstLexeme + lexemeCount) and of the
    // diagnostics [firstDiagnostic, firstDiagnostic + diagnosticCount).
    details(firstLexeme, lexemeCount, firstDiagnostic = 0, diagnosticCount = 0) {
        return this.lexer.details(firstLexeme, lexemeCount, firstDiagnostic, diagnosticCount);
    }
}

export class WasmLexer {
    // `instance` is initialised (_initialize called) by the caller.
    constructor(instance) {
        this.exports = instance.exports;
        this.encoder = new TextEncoder();
    }

    memory() { return new Uint8Array(this.exports.memory.buffer); }


    scanPath() {
        const memory = this.memory();
        const start = this.exports.qz_scan_path();
        return new TextDecoder().decode(memory.subarray(start, memory.indexOf(0, start)));
    }

    // Every token type's, error reason's and semantic class's name, as a LexResult's `names`.
    get names() {
        this.nameTable ??= this.details(0, 0, 0, 0);
        return this.nameTable.names;
    }

    // The number of a token type, by its name.
    codeOf(typeName) {
        this.codes ??= new Map([...this.names[0]].map(([code, name]) => [name, code]));
        return this.codes.get(typeName);
    }

    // `source`: a string (lexed as UTF-8) or the bytes themselves. The result is a copy that outlives
    // the next call.
    lex(source) {
        this.lastScan = null;
        const size = this.write(source, untimed);
        return this.read(this.exports.qz_lex(this.inputPointer, size));
    }

    // Scans a string for an editor's keystroke; `timed(stage, work)` measures each stage. Its text stays
    // in the module's memory until the next call, for `details` and `rescan`.
    scan(source, timed = untimed) {
        return this.scanWritten(this.write(source, timed), timed);
    }

    // Scans the text of the scan `previous` with `edits` made to it, each {at, removed, text} in UTF-16
    // units of the text with the edits before it made, in the order of their places. Where `previous`
    // is the last scan and its text and the edits are ASCII, a unit is a byte and the bytes are edited
    // where they lie; else `source()` is written anew.
    rescan(previous, edits, source, timed = untimed) {
        const size = (previous === this.lastScan ? timed('encode', () => this.edit(edits)) : null) ?? this.write(source(), timed);
        return this.scanWritten(size, timed);
    }

    scanWritten(size, timed) {
        this.lastScan = timed('lex', () => new ScanResult(this, this.exports.qz_scan(this.inputPointer, size)));
        return this.lastScan;
    }

    // The text last written, as the module has it.
    written() {
        return new TextDecoder().decode(this.memory().subarray(this.inputPointer, this.inputPointer + this.inputSize));
    }

    // The edits made in place; the text's new size in bytes, or null where they cannot be.
    edit(edits) {
        if (this.inputPointer === undefined || this.inputSize !== this.inputUnits) return null;
        const inserted = edits.map((edit) => this.encoder.encode(edit.text));
        const size = edits.reduce((sum, edit, k) => sum + inserted[k].length - edit.removed, this.inputSize);
        if (size > this.inputCapacity || inserted.some((bytes, k) => bytes.length !== edits[k].text.length)) return null;
        const memory = this.memory();
        let end = this.inputPointer + this.inputSize;
        edits.forEach((edit, k) => {
            const at = this.inputPointer + edit.at;
            memory.copyWithin(at + inserted[k].length, at + edit.removed, end);
            memory.set(inserted[k], at);
            end += inserted[k].length - edit.removed;
        });
        this.inputSize = size;
        this.inputUnits = size;
        return size;
    }

    // A copy of qz_details's buffer about the last scan.
    details(firstLexeme, lexemeCount, firstDiagnostic, diagnosticCount) {
        return this.read(this.exports.qz_details(firstLexeme, lexemeCount, firstDiagnostic, diagnosticCount));
    }

    // Writes the text into the module's memory; its size in bytes.
    write(source, timed) {
        // A string is encoded straight into the module's memory: at most 3 bytes per UTF-16 unit.
        const capacity = typeof source === 'string' ? source.length * 3 : source.length;
        const pointer = this.input(capacity);
        const target = this.memory().subarray(pointer, pointer + capacity);
        this.inputSize = timed('encode', () => {
            if (typeof source !== 'string') {
                target.set(source);
                return source.length;
            }
            return this.encoder.encodeInto(source, target).written;
        });
        // Bytes have no units; a string's are its length.
        this.inputUnits = typeof source === 'string' ? source.length : -1;
        return this.inputSize;
    }

    read(result) {
        const bytes = this.memory().slice(result, result + this.exports.qz_result_size());
        const words = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >>> 2);
        const stringsOffset = words[Header.stringsOffset];
        return new LexResult(words, bytes.subarray(stringsOffset, stringsOffset + words[Header.stringsLength]));
    }

    // The module's memory for a text of `capacity` bytes, kept from call to call and grown when short.
    input(capacity) {
        if (this.inputPointer === undefined || this.inputCapacity < capacity) {
            if (this.inputPointer !== undefined) this.exports.qz_free(this.inputPointer);
            this.inputCapacity = Math.max(capacity, 2 * (this.inputCapacity ?? 0), 1);
            this.inputPointer = this.exports.qz_alloc(this.inputCapacity);
            if (this.inputPointer === 0) {
                this.inputPointer = undefined;
                throw new Error('the lexer has no memory for the text');
            }
        }
        return this.inputPointer;
    }
}
