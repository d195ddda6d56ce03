// Bundles the page into one static folder: node build.mjs QZ_WASM OUT-FOLDER. Everything the page
// loads is written there; the example programs are bundled in as text.
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';

const [wasm, out] = process.argv.slice(2);
if (!wasm || !out) {
    console.error('usage: node build.mjs QZ_WASM OUT-FOLDER');
    process.exit(2);
}
const here = path.dirname(new URL(import.meta.url).pathname);
fs.mkdirSync(out, { recursive: true });
await build({
    entryPoints: [path.join(here, 'src/main.js')],
    bundle: true,
    minify: true,
    format: 'iife',
    target: 'es2022',
    loader: { '.qz': 'text' },
    outfile: path.join(out, 'playground.js'),
    logLevel: 'warning',
});
fs.copyFileSync(path.join(here, 'src/playground.css'), path.join(out, 'playground.css'));
fs.copyFileSync(path.join(here, 'index.html'), path.join(out, 'index.html'));
fs.copyFileSync(wasm, path.join(out, 'qz.wasm'));
