'use strict';
// A stand-in for the module `vscode`, which exists only inside VS Code. It hands the extension the
// settings that a test chooses, records the messages and commands that the extension sends, and
// answers a message as the user would. Whatever else the language client library asks of it is an
// inert object, so that the real library runs on top of it.

const Module = require('node:module');

function inert() {
    const handler = {
        get: (target, key) => (key in target ? target[key] : inert()),
        apply: () => inert(),
        construct: () => inert(),
    };
    return new Proxy(function inertObject() {}, handler);
}

function withFallback(object) {
    return new Proxy(object, { get: (target, key) => (key in target ? target[key] : inert()) });
}

// `settings` maps "section.key" to a value; `state.answer` is the action that the user picks.
function createStub() {
    const settings = {};
    const recorded = { errors: [], commands: [], configurationListeners: [] };
    const state = { answer: undefined };
    const stub = withFallback({
        version: '1.90.0',
        // The client disposes of its features through these: a disposal must reach every part, or
        // what a feature runs on a timer (the pull of workspace diagnostics) would outlive the client.
        Disposable: class Disposable {
            static from(...parts) {
                return new Disposable(() => parts.forEach((part) => part?.dispose?.()));
            }
            constructor(onDispose) {
                this.onDispose = onDispose;
            }
            dispose() {
                const onDispose = this.onDispose;
                this.onDispose = undefined;
                onDispose?.();
            }
        },
        window: withFallback({
            showErrorMessage: (message, ...actions) => {
                recorded.errors.push({ message, actions });
                return Promise.resolve(state.answer);
            },
        }),
        commands: withFallback({
            executeCommand: async (...command) => {
                recorded.commands.push(command);
            },
        }),
        workspace: withFallback({
            getConfiguration: (section) => ({
                get: (key, fallback) => {
                    const value = settings[`${section}.${key}`];
                    return value === undefined ? fallback : value;
                },
            }),
            onDidChangeConfiguration: (listener) => {
                recorded.configurationListeners.push(listener);
                return { dispose() {} };
            },
        }),
    });
    const reset = () => {
        for (const key of Object.keys(settings)) delete settings[key];
        for (const list of Object.values(recorded)) list.length = 0;
        state.answer = undefined;
    };
    return { stub, settings, recorded, state, reset };
}

// Makes require('vscode') give `stub` from now on.
function installStub(stub) {
    const resolve = Module._resolveFilename;
    Module._resolveFilename = function resolveVscode(request, ...rest) {
        return request === 'vscode' ? 'vscode' : resolve.call(this, request, ...rest);
    };
    require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: stub };
}

module.exports = { createStub, installStub };
