// The module against the native C interface: every text case in each strip choice, the tricky
// texts cut everywhere through Converter and ConverterStream, long texts that take several calls
// into the WebAssembly module, and bad arguments.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import { readTextCases, stripOptions, toHex } from "./text_cases.mjs";

const webDir = process.env.QHZARN_WEB_DIR;
if (!webDir) throw new Error("QHZARN_WEB_DIR must name the built module's folder (build/wasm/web)");
const qhzarn = await import(pathToFileURL(join(webDir, "qhzarn.mjs")));
const cases = readTextCases();
const trickyCases = cases.filter((c) => c.name.startsWith("tricky: "));

// The module takes 1 MiB of input a call, into 4 MiB and a little of output space: longer texts
// take several calls, and text held back and then released at once can fill the output space.
const kLongTextBytes = 5 * (1 << 20) + 5;
// A text whose result may take 4 x its size: 2 GiB and more, past what the module allocates at once.
const kOverTwoGiBResult = (512 << 20) + 1;

function joined(parts) {
    const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const part of parts) {
        whole.set(part, at);
        at += part.length;
    }
    return whole;
}

function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, k) => byte === b[k]);
}

function throughConverter(chunks, options) {
    const converter = new qhzarn.Converter(options);
    return joined([...chunks.map((chunk) => converter.push(chunk)), converter.finish()]);
}

async function throughStream(chunks, options) {
    const source = new ReadableStream({
        start(controller) {
            for (const chunk of chunks) controller.enqueue(chunk);
            controller.close();
        },
    });
    const parts = [];
    for await (const part of source.pipeThrough(new qhzarn.ConverterStream(options))) parts.push(part);
    return joined(parts);
}

// Every way of cutting the text once, and the text a byte at a time with empty chunks between.
function splits(bytes) {
    const ways = [];
    for (let cut = 0; cut <= bytes.length; ++cut) ways.push([bytes.subarray(0, cut), bytes.subarray(cut)]);
    const single = [];
    for (let k = 0; k < bytes.length; ++k) single.push(bytes.subarray(k, k + 1), new Uint8Array(0));
    ways.push(single);
    return ways;
}

function report(failures) {
    assert.equal(failures.length, 0, `${failures.length} failed, the first:\n${failures.slice(0, 5).join("\n")}`);
}

function failure(c, how, actual) {
    return `  ${c.name} (line ${c.line}, strip ${JSON.stringify(c.options.strip)}) ${how}\n` +
        `    source   ${toHex(c.source)}\n    expected ${toHex(c.result)}\n    actual   ${toHex(actual)}`;
}

describe("convert", () => {
    for (const options of stripOptions) {
        test(`gives the native result of every text case with strip ${JSON.stringify(options.strip)}`, () => {
            const failures = [];
            for (const c of cases.filter((c) => c.options === options)) {
                const actual = qhzarn.convert(c.source, c.options);
                if (!sameBytes(actual, c.result)) failures.push(failure(c, "", actual));
            }
            report(failures);
        });
    }
});

describe("streaming", () => {
    test("Converter gives the native result of the tricky texts cut anywhere", () => {
        assert.ok(trickyCases.length > 0, "the text cases hold no tricky texts");
        const failures = [];
        for (const c of trickyCases) {
            for (const chunks of splits(c.source)) {
                const actual = throughConverter(chunks, c.options);
                if (!sameBytes(actual, c.result)) failures.push(failure(c, `in ${chunks.length} pieces`, actual));
            }
        }
        report(failures);
    });

    test("ConverterStream gives the native result of the tricky texts cut anywhere", async () => {
        const failures = [];
        for (const c of trickyCases) {
            for (const chunks of splits(c.source)) {
                const actual = await throughStream(chunks, c.options);
                if (!sameBytes(actual, c.result)) failures.push(failure(c, `in ${chunks.length} pieces`, actual));
            }
        }
        report(failures);
    });

    test("a converter starts a new text after finish", () => {
        const converter = new qhzarn.Converter();
        for (const c of trickyCases.filter((c) => c.options.strip === false)) {
            const actual = joined([converter.push(c.source), converter.finish()]);
            assert.ok(sameBytes(actual, c.result), failure(c, "after other texts", actual));
        }
    });
});

describe("long texts", () => {
    // The tricky texts without bracket bytes, repeated: glyph rules, lead bytes and line breaks
    // at every distance from the module's piece boundaries.
    const pattern = joined(trickyCases.filter((c) => c.options.strip === false && !c.source.includes(0xa1))
        .map((c) => c.source));
    const text = new Uint8Array(kLongTextBytes);
    for (let at = 0; at < text.length; at += pattern.length) text.set(pattern.subarray(0, text.length - at), at);
    const converted = qhzarn.convert(text);

    test("Converter gives convert's result in one push and in uneven pieces", () => {
        assert.ok(sameBytes(throughConverter([text]), converted));
        const pieces = [];
        for (let at = 0, size = 1; at < text.length; at += size, size = size * 7 + 3) {
            pieces.push(text.subarray(at, at + size));
        }
        assert.ok(sameBytes(throughConverter(pieces), converted));
    });

    test("text held back and released by a later bracket comes out whole", () => {
        const released = joined([text, Uint8Array.of(0xa1, 0xbc, 0x41, 0xa1, 0xbd, 0x42)]);
        for (const strip of [true, "exact"]) {
            const expected = qhzarn.convert(released, { strip });
            assert.ok(expected.length > kLongTextBytes, `strip ${strip}: the text was dropped`);
            assert.ok(sameBytes(throughConverter([released], { strip }), expected), `strip ${strip}`);
        }
    });

    test("an opening bracket never closed holds the whole text back until finish", () => {
        const opened = joined([Uint8Array.of(0xa1, 0xbc), text]);
        const whole = qhzarn.convert(opened);
        for (const strip of [true, "exact"]) {
            const converter = new qhzarn.Converter({ strip });
            assert.equal(converter.push(opened).length, 0, `strip ${strip}: output before the text ends`);
            assert.ok(sameBytes(converter.finish(), whole), `strip ${strip}`);
            assert.ok(sameBytes(qhzarn.convert(opened, { strip }), whole), `strip ${strip}, convert`);
        }
    });
});

test("convert takes a text whose result may not fit one block of the module's memory (2 GiB)", () => {
    const text = new Uint8Array(kOverTwoGiBResult).fill(0x41);
    const result = qhzarn.convert(text);
    assert.ok(Buffer.from(result.buffer, result.byteOffset, result.length).equals(Buffer.from(text.buffer)));
});

describe("bad arguments throw a TypeError that says what is wrong", () => {
    const bytes = Uint8Array.of(0x41);
    const table = [
        ["convert of a string", () => qhzarn.convert("AB"), /convert: bytes must be a Uint8Array, got the string "AB"/],
        ["convert of an ArrayBuffer", () => qhzarn.convert(new ArrayBuffer(2)), /bytes must be a Uint8Array, got an ArrayBuffer/],
        ["convert of an array", () => qhzarn.convert([0x41]), /bytes must be a Uint8Array, got an array/],
        ["convert of a Uint16Array", () => qhzarn.convert(new Uint16Array(1)), /bytes must be a Uint8Array, got a Uint16Array/],
        ["convert of nothing", () => qhzarn.convert(), /bytes must be a Uint8Array, got undefined/],
        ["strip of another string", () => qhzarn.convert(bytes, { strip: "units" }), /strip must be false, true or "exact", got the string "units"/],
        ["strip of a number", () => qhzarn.convert(bytes, { strip: 1 }), /strip must be false, true or "exact", got number 1/],
        ["strip of null", () => qhzarn.convert(bytes, { strip: null }), /strip must be false, true or "exact", got null/],
        ["options as a string", () => qhzarn.convert(bytes, "exact"), /options must be an object, got the string "exact"/],
        ["options of null", () => qhzarn.convert(bytes, null), /options must be an object, got null/],
        ["an unknown option", () => qhzarn.convert(bytes, { stirp: true }), /unknown option "stirp"; the only option is strip/],
        ["a Converter with a bad strip", () => new qhzarn.Converter({ strip: "EXACT" }), /Converter: strip must be/],
        ["push of a string", () => new qhzarn.Converter().push("A"), /Converter.push: chunk must be a Uint8Array, got the string "A"/],
        ["a ConverterStream with a bad option", () => new qhzarn.ConverterStream({ exact: true }), /ConverterStream: unknown option "exact"/],
    ];
    for (const [name, call, message] of table) {
        test(name, () => assert.throws(call, (error) => error instanceof TypeError && message.test(error.message)));
    }

    test("a ConverterStream fed a string errors with a TypeError", async () => {
        await assert.rejects(throughStream(["AB"]), (error) => error instanceof TypeError &&
            /ConverterStream: each chunk must be a Uint8Array, got the string "AB"/.test(error.message));
    });
});

test("the WebAssembly module exports the C interface and imports nothing", () => {
    const module = new WebAssembly.Module(readFileSync(join(webDir, "qhzarn.wasm")));
    assert.deepEqual(WebAssembly.Module.imports(module), []);
    assert.deepEqual(WebAssembly.Module.exports(module).map((e) => e.name).sort(), [
        "_initialize", "free", "malloc", "memory", "qhzarn_convert", "qhzarn_converter_convert", "qhzarn_converter_free",
        "qhzarn_converter_new", "qhzarn_converter_reset", "qhzarn_max_converted_size", "qhzarn_version",
    ]);
    assert.equal(qhzarn.version, process.env.QHZARN_VERSION);
});

test("npm pack takes the module, its types and its WebAssembly", () => {
    const pack = spawnSync("npm", ["pack", "--dry-run", "--json"], { cwd: webDir, encoding: "utf8" });
    assert.equal(pack.status, 0, pack.stderr);
    const [{ name, files }] = JSON.parse(pack.stdout);
    assert.equal(name, "qhzarn");
    assert.deepEqual(files.map((f) => f.path).sort(), ["package.json", "qhzarn.d.ts", "qhzarn.mjs", "qhzarn.wasm"]);
});
