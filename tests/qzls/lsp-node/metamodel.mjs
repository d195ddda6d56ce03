// A checker of protocol messages against the protocol's meta model (meta-model/metaModel.json): a
// value against one of its types, and every message a server sends against the type its method
// gives. Strict where the protocol is open: an object property that the structure or literal does not
// declare is a deviation, so that a misspelt name shows; only `map` types (LSPObject among them) take
// keys of their own.

import { readFileSync } from 'node:fs';

const int32 = { min: -(2 ** 31), max: 2 ** 31 - 1 };

function isObject(value) {
    return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isUri(value) {
    return typeof value === 'string' && /^[A-Za-z][A-Za-z0-9+.-]*:/.test(value);
}

function isRegExp(value) {
    if (typeof value !== 'string') {
        return false;
    }
    try {
        new RegExp(value);
        return true;
    } catch {
        return false;
    }
}

const baseTypes = {
    integer: (v) => Number.isInteger(v) && v >= int32.min && v <= int32.max,
    uinteger: (v) => Number.isInteger(v) && v >= 0 && v <= int32.max,
    decimal: (v) => typeof v === 'number' && Number.isFinite(v),
    boolean: (v) => typeof v === 'boolean',
    string: (v) => typeof v === 'string',
    null: (v) => v === null,
    DocumentUri: isUri,
    URI: isUri,
    RegExp: isRegExp,
};

// Map keys arrive as JSON object keys, always strings: what each key type accepts of them.
const keyTypes = {
    string: () => true,
    DocumentUri: isUri,
    URI: isUri,
    integer: (key) => /^-?\d+$/.test(key) && baseTypes.integer(Number(key)),
};

function shown(value) {
    if (value === undefined) {
        return 'nothing';
    }
    const text = JSON.stringify(value);
    return text.length > 60 ? `${text.slice(0, 57)}...` : text;
}

function member(path, name) {
    return /^[A-Za-z_$][\w$]*$/.test(name) ? `${path}.${name}` : `${path}[${JSON.stringify(name)}]`;
}

export class MetaModel {
    constructor(model) {
        const byName = (list, key = 'name') => new Map(list.map((entry) => [entry[key], entry]));
        this.version = model.metaData.version;
        this.structures = byName(model.structures);
        this.enumerations = byName(model.enumerations);
        this.typeAliases = byName(model.typeAliases);
        this.requests = byName(model.requests, 'method');
        this.notifications = byName(model.notifications, 'method');
        this.propertiesOf = new Map();
    }

    static load(path) {
        return new MetaModel(JSON.parse(readFileSync(path, 'utf8')));
    }

    // The deviations of `value` from `type`, each as "path: what was expected, what is there";
    // none when it fits.
    check(value, type, path = '') {
        const deviations = [];
        this.walk(value, type, path, deviations);
        return deviations;
    }

    walk(value, type, path, out) {
        const fail = (expected) => out.push(`${path || 'the value'}: expected ${expected}, got ${shown(value)}`);
        switch (type.kind) {
            case 'base':
                if (!baseTypes[type.name](value)) {
                    fail(type.name);
                }
                return;
            case 'reference':
                return this.walkReference(value, type.name, path, out);
            case 'array':
                if (!Array.isArray(value)) {
                    return fail(this.describe(type));
                }
                value.forEach((element, i) => this.walk(element, type.element, `${path}[${i}]`, out));
                return;
            case 'tuple':
                if (!Array.isArray(value) || value.length !== type.items.length) {
                    return fail(this.describe(type));
                }
                type.items.forEach((item, i) => this.walk(value[i], item, `${path}[${i}]`, out));
                return;
            case 'map':
                return this.walkMap(value, type, path, out, fail);
            case 'or':
                return this.walkOr(value, type, path, out, fail);
            case 'and':
                return this.walkObject(value, type.items.flatMap((item) => this.propertiesOfType(item)),
                    this.describe(type), path, out);
            case 'literal':
                return this.walkObject(value, type.value.properties, this.describe(type), path, out);
            case 'stringLiteral':
            case 'integerLiteral':
            case 'booleanLiteral':
                if (value !== type.value) {
                    fail(JSON.stringify(type.value));
                }
                return;
            default:
                throw new Error(`the meta model has a type of unknown kind ${JSON.stringify(type.kind)}`);
        }
    }

    walkReference(value, name, path, out) {
        if (this.structures.has(name)) {
            return this.walkObject(value, this.structureProperties(name), name, path, out);
        }
        if (this.typeAliases.has(name)) {
            return this.walk(value, this.typeAliases.get(name).type, path, out);
        }
        const enumeration = this.enumerations.get(name);
        if (!enumeration) {
            throw new Error(`the meta model refers to ${name}, which it does not define`);
        }
        const values = enumeration.values.map((entry) => entry.value);
        if (!baseTypes[enumeration.type.name](value) ||
            (!enumeration.supportsCustomValues && !values.includes(value))) {
            out.push(`${path || 'the value'}: expected ${name} (${values.map((v) => JSON.stringify(v)).join(', ')}` +
                `${enumeration.supportsCustomValues ? `, or any ${enumeration.type.name}` : ''}), got ${shown(value)}`);
        }
    }

    // The first alternative that fits; when none does, the deviations of each.
    walkOr(value, type, path, out, fail) {
        const reasons = [];
        for (const item of type.items) {
            const deviations = this.check(value, item, path);
            if (deviations.length === 0) {
                return;
            }
            reasons.push(`${this.describe(item)}: ${deviations[0]}`);
        }
        fail(`${this.describe(type)} [${reasons.join('; ')}]`);
    }

    walkMap(value, type, path, out, fail) {
        if (!isObject(value)) {
            return fail(this.describe(type));
        }
        const keyCheck = keyTypes[this.resolveKey(type.key)];
        for (const [key, entry] of Object.entries(value)) {
            if (!keyCheck(key)) {
                out.push(`${member(path, key)}: the key is no ${this.describe(type.key)}`);
            }
            this.walk(entry, type.value, member(path, key), out);
        }
    }

    resolveKey(key) {
        return key.kind === 'base' ? key.name : this.resolveKey(this.typeAliases.get(key.name).type);
    }

    walkObject(value, properties, name, path, out) {
        if (!isObject(value)) {
            out.push(`${path || 'the value'}: expected an object ${name}, got ${shown(value)}`);
            return;
        }
        const declared = new Map(properties.map((property) => [property.name, property]));
        for (const property of declared.values()) {
            const at = member(path, property.name);
            if (Object.hasOwn(value, property.name) && value[property.name] !== undefined) {
                this.walk(value[property.name], property.type, at, out);
            } else if (!property.optional) {
                out.push(`${at}: missing, ${name} requires it (${this.describe(property.type)})`);
            }
        }
        for (const key of Object.keys(value)) {
            if (!declared.has(key)) {
                out.push(`${member(path, key)}: ${name} has no such property`);
            }
        }
    }

    // A structure's properties with those of what it extends and mixes in; its own win.
    structureProperties(name) {
        if (!this.propertiesOf.has(name)) {
            const structure = this.structures.get(name);
            const inherited = [...(structure.extends ?? []), ...(structure.mixins ?? [])]
                .flatMap((type) => this.propertiesOfType(type));
            const own = new Set(structure.properties.map((property) => property.name));
            this.propertiesOf.set(name, [...inherited.filter((p) => !own.has(p.name)), ...structure.properties]);
        }
        return this.propertiesOf.get(name);
    }

    propertiesOfType(type) {
        if (type.kind === 'literal') {
            return type.value.properties;
        }
        if (type.kind === 'reference' && this.structures.has(type.name)) {
            return this.structureProperties(type.name);
        }
        throw new Error(`the meta model combines ${this.describe(type)}, which is no structure`);
    }

    describe(type) {
        switch (type.kind) {
            case 'base':
            case 'reference':
                return type.name;
            case 'array':
                return `${this.describe(type.element)}[]`;
            case 'tuple':
                return `[${type.items.map((item) => this.describe(item)).join(', ')}]`;
            case 'map':
                return `{ [${this.describe(type.key)}]: ${this.describe(type.value)} }`;
            case 'or':
                return type.items.map((item) => this.describe(item)).join(' | ');
            case 'and':
                return type.items.map((item) => this.describe(item)).join(' & ');
            case 'literal': {
                const names = type.value.properties.map((p) => `${p.name}${p.optional ? '?' : ''}`);
                return names.length > 0 ? `{ ${names.join(', ')} }` : '{}';
            }
            default:
                return JSON.stringify(type.value);
        }
    }
}

// A JSON-RPC error as the protocol defines it: `data` may be anything.
const responseError = {
    kind: 'literal',
    value: {
        properties: [
            { name: 'code', type: { kind: 'base', name: 'integer' } },
            { name: 'message', type: { kind: 'base', name: 'string' } },
            { name: 'data', type: { kind: 'reference', name: 'LSPAny' }, optional: true },
        ],
    },
};

const fromServer = new Set(['serverToClient', 'both']);

// One session's messages: what the client asked (id -> method), and each message from the server
// against the meta model's type for it. `tally` may be shared between sessions: it counts the
// messages checked and keeps every deviation found.
export class MessageCheck {
    constructor(model, tally = { checked: 0, deviations: [] }) {
        this.model = model;
        this.tally = tally;
        this.asked = new Map();  // id -> the methods asked under it, not yet answered
    }

    // A message the client sends; its requests are what the server's responses answer.
    sent(message) {
        if (isObject(message) && typeof message.method === 'string' && message.id !== undefined) {
            this.asked.set(message.id, [...(this.asked.get(message.id) ?? []), message.method]);
        }
    }

    // The deviations of a message from the server, also kept in the tally; none when it fits.
    received(message) {
        ++this.tally.checked;
        const deviations = this.deviationsOf(message);
        this.tally.deviations.push(...deviations);
        return deviations;
    }

    deviationsOf(message) {
        if (!isObject(message) || message.jsonrpc !== '2.0') {
            return [`a message that is no JSON-RPC 2.0 object: ${shown(message)}`];
        }
        if (message.method !== undefined) {
            return this.ofServerMessage(message);
        }
        return this.ofResponse(message);
    }

    ofServerMessage(message) {
        const isRequest = message.id !== undefined;
        const known = (isRequest ? this.model.requests : this.model.notifications).get(message.method);
        const what = `the ${isRequest ? 'request' : 'notification'} ${message.method}`;
        if (!known) {
            return [`${what}: the meta model has no such ${isRequest ? 'request' : 'notification'}`];
        }
        if (!fromServer.has(known.messageDirection)) {
            return [`${what}: a server does not send it (${known.messageDirection})`];
        }
        const extra = Object.keys(message).filter((key) => !['jsonrpc', 'id', 'method', 'params'].includes(key));
        const deviations = extra.map((key) => `${what}: no message has a member ${key}`);
        if (isRequest && !this.isId(message.id)) {
            deviations.push(`${what}: its id ${shown(message.id)} is neither an integer nor a string`);
        }
        if (known.params === undefined) {
            if (message.params !== undefined) {
                deviations.push(`${what}: takes no params, got ${shown(message.params)}`);
            }
            return deviations;
        }
        return [...deviations, ...this.model.check(message.params, known.params, 'params')
            .map((deviation) => `${what}: ${deviation}`)];
    }

    ofResponse(message) {
        // Raw input may ask twice under one id: the answers come in the order asked.
        const method = this.asked.get(message.id)?.shift();
        const what = method ? `the response to ${method}` : `the response to id ${shown(message.id)} (asked by no request)`;
        const extra = Object.keys(message).filter((key) => !['jsonrpc', 'id', 'result', 'error'].includes(key));
        const deviations = extra.map((key) => `${what}: no response has a member ${key}`);
        if (message.id !== null && !this.isId(message.id)) {
            deviations.push(`${what}: its id ${shown(message.id)} is neither an integer, a string nor null`);
        }
        if ((message.result === undefined) === (message.error === undefined)) {
            return [...deviations, `${what}: has ${message.result === undefined ? 'neither' : 'both'} result and error`];
        }
        const [value, type, path] = message.error !== undefined
            ? [message.error, responseError, 'error']
            : [message.result, method && this.model.requests.get(method)?.result, 'result'];
        if (!type) {
            return [...deviations, `${what}: a result, but no request of the meta model asked for it`];
        }
        return [...deviations, ...this.model.check(value, type, path).map((deviation) => `${what}: ${deviation}`)];
    }

    isId(id) {
        return baseTypes.integer(id) || typeof id === 'string';
    }
}
