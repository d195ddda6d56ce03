'use strict';
// Stands in for qzls where the extension's tests need a server that starts: it writes its arguments
// to the file named by QZ_FAKE_SERVER_MARKER, answers `initialize` and `shutdown`, and ends at
// `exit` (leaving the same name with .exit appended) or at the end of its input.

const fs = require('node:fs');

fs.writeFileSync(process.env.QZ_FAKE_SERVER_MARKER, JSON.stringify(process.argv.slice(2)));

function send(message) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }));
    process.stdout.write(`Content-Length: ${body.length}\r\n\r\n`);
    process.stdout.write(body);
}

let buffered = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    for (;;) {
        const headerEnd = buffered.indexOf('\r\n\r\n');
        if (headerEnd < 0) return;
        const length = Number(/Content-Length: (\d+)/i.exec(buffered.subarray(0, headerEnd).toString())[1]);
        if (buffered.length < headerEnd + 4 + length) return;
        const message = JSON.parse(buffered.subarray(headerEnd + 4, headerEnd + 4 + length).toString());
        buffered = buffered.subarray(headerEnd + 4 + length);
        if (message.method === 'initialize') send({ id: message.id, result: { capabilities: {} } });
        if (message.method === 'shutdown') send({ id: message.id, result: null });
        if (message.method === 'exit') {
            fs.writeFileSync(`${process.env.QZ_FAKE_SERVER_MARKER}.exit`, '');
            process.exit(0);
        }
    }
});
process.stdin.on('end', () => process.exit(1));
