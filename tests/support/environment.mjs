// What CTest hands the Node tests in their environment: each setting must be there.
import assert from 'node:assert/strict';

export function requiredEnvironment(name) {
    const value = process.env[name];
    assert.ok(value, `${name} is not set`);
    return value;
}
