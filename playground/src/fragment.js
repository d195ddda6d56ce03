// The text in the URL fragment, deflated with the browser's CompressionStream and written in base64url,
// so that a link opens the same text.

async function transform(bytes, stream) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}

export async function writeFragment(text) {
    const packed = await transform(new TextEncoder().encode(text), new CompressionStream('deflate-raw'));
    history.replaceState(null, '', `#code=${toBase64Url(packed)}`);
}

// The fragment's text, or null when there is none or it cannot be read.
export async function readFragment() {
    const match = /^#code=([A-Za-z0-9_-]*)$/.exec(window.location.hash);
    if (!match) return null;
    try {
        const bytes = await transform(fromBase64Url(match[1]), new DecompressionStream('deflate-raw'));
        return new TextDecoder().decode(bytes);
    } catch {
        return null;
    }
}
