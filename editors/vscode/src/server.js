'use strict';
// Where the language server qzls is: the setting qz.server.path names it, as an absolute path or as a
// program name looked up in PATH. Only absolute folders of PATH are searched, so that a file in the
// folder that VS Code happens to run in is never taken for the server.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const defaultName = 'qzls';

function isExecutableFile(file) {
    try {
        if (!fs.statSync(file).isFile()) return false;
        fs.accessSync(file, fs.constants.X_OK);
        return true;
    } catch {
        return false;
    }
}

function candidates(file, platform) {
    return platform === 'win32' && path.extname(file) === '' ? [`${file}.exe`, file] : [file];
}

// { path } when the server was found, else { problem }: a sentence that tells the user what is wrong.
function findServer(setting, env = process.env, platform = process.platform) {
    const configured = typeof setting === 'string' && setting.trim() !== '' ? setting.trim() : defaultName;
    const expanded = configured === '~' || configured.startsWith('~/')
        ? path.join(os.homedir(), configured.slice(1))
        : configured;

    if (path.isAbsolute(expanded)) {
        const found = candidates(expanded, platform).find(isExecutableFile);
        if (found) return { path: found };
        const reason = fs.existsSync(expanded) ? 'is not an executable file' : 'does not exist';
        return { problem: `The qz language server "${expanded}" (the setting "qz.server.path") ${reason}.` };
    }
    if (expanded.includes('/') || expanded.includes(path.sep)) {
        return { problem: `The setting "qz.server.path" must be an absolute path or a program name, not "${expanded}".` };
    }
    const folders = (env.PATH || env.Path || '').split(path.delimiter).filter((folder) => path.isAbsolute(folder));
    for (const folder of folders) {
        const found = candidates(path.join(folder, expanded), platform).find(isExecutableFile);
        if (found) return { path: found };
    }
    return {
        problem: `The qz language server "${expanded}" was not found in PATH. Install qzls, or set "qz.server.path" to its absolute path. Highlighting works without it.`,
    };
}

module.exports = { findServer };
