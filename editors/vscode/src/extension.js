'use strict';
// The qz extension: the grammar and the language configuration work by themselves; this starts the
// language server qzls for .qz documents and says clearly when it cannot.

const vscode = require('vscode');
const { findServer } = require('./server');

const openSettings = 'Open Settings';
// The client of the running server and the promise that settles once its start succeeded or failed.
let current = null;

function reportProblem(problem) {
    // Not awaited: activation goes on while the message waits for the user.
    vscode.window.showErrorMessage(problem, openSettings).then((choice) => {
        if (choice === openSettings) {
            return vscode.commands.executeCommand('workbench.action.openSettings', 'qz.server.path');
        }
        return undefined;
    });
}

async function startServer() {
    const setting = vscode.workspace.getConfiguration('qz').get('server.path');
    const server = findServer(setting);
    if (!server.path) {
        reportProblem(server.problem);
        return;
    }
    const { LanguageClient, CloseAction, ErrorAction } = require('vscode-languageclient/node');
    let started = false;
    let fallback = null;
    // A server that never came up is not restarted: it would fail the same way each time, with a
    // message each time. One that ran and then ended is restarted as by default.
    const errorHandler = {
        error: (...details) => (started ? fallback.error(...details) : { action: ErrorAction.Continue, handled: true }),
        closed: () => (started ? fallback.closed() : { action: CloseAction.DoNotRestart, handled: true }),
    };
    // No transport named: the client then talks over the server's standard input and output, the
    // only transport qzls has, and starts it with no argument at all.
    const starting = new LanguageClient('qzls', 'qz language server', { command: server.path, args: [] }, {
        documentSelector: [{ scheme: 'file', language: 'qz' }, { scheme: 'untitled', language: 'qz' }],
        errorHandler,
    });
    fallback = starting.createDefaultErrorHandler();
    const ready = starting.start().then(() => {
        started = true;
    }, (error) => {
        const detail = error instanceof Error ? error.message : 'it could not be run';
        reportProblem(`The qz language server "${server.path}" did not start: ${detail}. Its output is in the output channel "qz language server".`);
    });
    current = { client: starting, ready };
    await ready;
}

// A client can be stopped only once it runs, so a stop during the start waits for the start.
async function stopServer() {
    const stopping = current;
    current = null;
    if (stopping) {
        await stopping.ready;
        if (stopping.client.isRunning()) {
            await stopping.client.stop();
        }
    }
}

async function activate(context) {
    context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
        if (event.affectsConfiguration('qz.server.path')) {
            await stopServer();
            await startServer();
        }
    }));
    await startServer();
}

function deactivate() {
    return stopServer();
}

module.exports = { activate, deactivate };
