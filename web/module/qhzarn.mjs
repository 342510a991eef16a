// qhzarn: Qh315 text to Zarn text, in the browser and in Node (18 and later).
//
// The converter is the project's C interface compiled to WebAssembly (qhzarn.wasm, beside this
// file), loaded when this module is imported. Bytes are copied into the module's memory, converted
// there and copied out; nothing of the caller's is kept.
//
//   convert(bytes, { strip })          the whole text at once
//   new Converter({ strip })           a text in pieces: push(chunk), then finish()
//   new ConverterStream({ strip })     the same as a TransformStream of Uint8Array chunks
//
// strip: false (the default) converts everything; true removes bracketed passages (A1 BC ...
// A1 BD) found unit by unit; "exact" removes them as mode 0 of the Windows DLL does.

const kWasmFile = "qhzarn.wasm";

// Flags and results of the C interface (qhzarn_c.h).
const kStrip = 1;
const kStripExact = 2;
const kInputEmpty = 0;
const kOutputFull = 1;
const kNoMemory = -2;

// A streaming call takes at most this much input; its output space holds what that converts to.
const kPieceBytes = 1 << 20;
const kGrowth = 4;
// Room for what a converter holds back besides the piece's own output.
const kHeldRoom = 64;
const kPieceOutputBytes = kGrowth * kPieceBytes + kHeldRoom;
const kSizeBytes = 4; // size_t on wasm32

// The module returns its size_t and pointer results as signed 32-bit numbers; memory reaches 4 GiB.
function unsigned(value) {
    return value >>> 0;
}

async function wasmBytes(url) {
    if (url.protocol === "file:") {
        const { readFile } = await import("node:fs/promises");
        return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`qhzarn: cannot load ${url.href}: HTTP ${response.status}`);
    return response.arrayBuffer();
}

// The module needs nothing from its host; a WASI call would mean a fault in it, so it fails loudly.
function missingImports(module) {
    const imports = {};
    for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
        if (kind !== "function") throw new Error(`qhzarn: ${kWasmFile} imports a ${kind}, ${from}.${name}`);
        imports[from] ??= {};
        imports[from][name] = () => {
            throw new Error(`qhzarn: ${kWasmFile} called ${from}.${name}, which is not provided`);
        };
    }
    return imports;
}

async function instantiate() {
    const module = await WebAssembly.compile(await wasmBytes(new URL(kWasmFile, import.meta.url)));
    const instance = await WebAssembly.instantiate(module, missingImports(module));
    instance.exports._initialize();
    return instance.exports;
}

// A trap in the module (a failed allocation: its memory ends at 4 GiB) leaves its state undefined,
// so the first one ends its use in this worker or process.
let trap = null;
function guarded(exports) {
    const calls = {};
    for (const [name, call] of Object.entries(exports)) {
        if (typeof call !== "function") continue;
        calls[name] = (...args) => {
            if (trap) throw new Error(`qhzarn: the converter ran out of memory earlier (${trap.message}) and cannot be used again here`);
            try {
                return call(...args);
            } catch (error) {
                if (!(error instanceof WebAssembly.RuntimeError)) throw error;
                trap = error;
                throw new RangeError(`qhzarn: the converter ran out of memory (${error.message}); load it again in a new worker or process`);
            }
        };
    }
    return calls;
}

const raw = await instantiate();
const memory = raw.memory;
const wasm = guarded(raw);

// Views of the module's memory, made again whenever it has grown.
let heapBuffer = null;
let heapBytes = null;
let heapSizes = null;
function heap() {
    if (heapBuffer !== memory.buffer) {
        heapBuffer = memory.buffer;
        heapBytes = new Uint8Array(heapBuffer);
        heapSizes = new Uint32Array(heapBuffer);
    }
    return heapBytes;
}
function sizeAt(pointer) {
    heap();
    return heapSizes[pointer / kSizeBytes];
}

// Two size_t results of every call, allocated once.
const resultSizes = unsigned(wasm.malloc(2 * kSizeBytes));
const firstSize = resultSizes;
const secondSize = resultSizes + kSizeBytes;

// One scratch block for the bytes of a call, grown when a call needs more. Calls never overlap:
// JavaScript runs one at a time, and each finishes with the scratch before it returns. The
// module's malloc takes less than 2 GiB at once.
const kLargestBlock = 2 ** 31 - 1;
let scratch = 0;
let scratchBytes = 0;
// The scratch block of at least `bytes`, or 0 when the module's memory cannot give one.
function tryScratch(bytes) {
    if (bytes > scratchBytes) {
        wasm.free(scratch);
        scratchBytes = 0;
        scratch = bytes > kLargestBlock ? 0 : unsigned(wasm.malloc(bytes));
        if (scratch !== 0) scratchBytes = bytes;
    }
    return scratch;
}
function scratchFor(bytes, where) {
    const block = tryScratch(bytes);
    if (block === 0) throw new RangeError(`${where}: out of memory for ${bytes} bytes`);
    return block;
}

function readCString(pointer) {
    const bytes = heap();
    let end = pointer;
    while (bytes[end] !== 0) ++end;
    return new TextDecoder().decode(bytes.subarray(pointer, end));
}

export const version = readCString(unsigned(wasm.qhzarn_version()));

function describe(value) {
    if (value === null) return "null";
    if (Array.isArray(value)) return "an array";
    if (ArrayBuffer.isView(value)) return `a ${value.constructor.name}`;
    if (value instanceof ArrayBuffer) return "an ArrayBuffer";
    if (typeof value === "string") return `the string ${JSON.stringify(value.length > 20 ? value.slice(0, 20) + "..." : value)}`;
    if (typeof value === "object") return "an object";
    return `${typeof value} ${String(value)}`;
}

function checkBytes(bytes, where, what) {
    if (!(bytes instanceof Uint8Array)) throw new TypeError(`${where}: ${what} must be a Uint8Array, got ${describe(bytes)}`);
}

function flagsOf(options, where) {
    if (options === undefined) return 0;
    if (options === null || typeof options !== "object") {
        throw new TypeError(`${where}: options must be an object, got ${describe(options)}`);
    }
    for (const key of Object.keys(options)) {
        if (key !== "strip") throw new TypeError(`${where}: unknown option ${JSON.stringify(key)}; the only option is strip`);
    }
    const { strip } = options;
    if (strip === undefined || strip === false) return 0;
    if (strip === true) return kStrip;
    if (strip === "exact") return kStripExact;
    throw new TypeError(`${where}: strip must be false, true or "exact", got ${describe(strip)}`);
}

function joined(parts, length) {
    if (parts.length === 1) return parts[0];
    const whole = new Uint8Array(length);
    let at = 0;
    for (const part of parts) {
        whole.set(part, at);
        at += part.length;
    }
    return whole;
}

/** Converts a whole Qh315 text; returns its Zarn text. */
export function convert(bytes, options) {
    const where = "qhzarn.convert";
    checkBytes(bytes, where, "bytes");
    const flags = flagsOf(options, where);
    const n = bytes.length;
    const most = unsigned(wasm.qhzarn_max_converted_size(n));
    const input = n === 0 ? 0 : tryScratch(n + most);
    // A text whose result may not fit one block of the module's memory goes in pieces.
    if (n > 0 && (most === 0 || input === 0)) {
        const converter = new Converter(options);
        const parts = [converter.push(bytes), converter.finish()];
        return joined(parts, parts[0].length + parts[1].length);
    }
    const output = input + n;
    heap().set(bytes, input);
    const status = wasm.qhzarn_convert(input, n, output, most, firstSize, flags);
    if (status !== kInputEmpty) throw new Error(`${where}: the converter returned ${status}`);
    return heap().slice(output, output + sizeAt(firstSize));
}

const converters = new FinalizationRegistry((native) => {
    if (!trap) raw.qhzarn_converter_free(native);
});

/** Converts a text given in pieces; every piece returns the Zarn text that is final so far. */
export class Converter {
    #native;

    constructor(options) {
        const flags = flagsOf(options, "qhzarn.Converter");
        this.#native = unsigned(wasm.qhzarn_converter_new(flags));
        if (this.#native === 0) throw new RangeError("qhzarn.Converter: out of memory");
        converters.register(this, this.#native);
    }

    /** Converts the next piece of the text. */
    push(chunk) {
        checkBytes(chunk, "qhzarn.Converter.push", "chunk");
        return this.#run(chunk, false, "qhzarn.Converter.push");
    }

    /** Ends the text and returns the rest of its output; the converter then takes a new text. */
    finish() {
        return this.#run(new Uint8Array(0), true, "qhzarn.Converter.finish");
    }

    #run(chunk, last, where) {
        const input = scratchFor(kPieceBytes + kPieceOutputBytes, where);
        const output = input + kPieceBytes;
        const parts = [];
        let length = 0;
        let at = 0;
        do {
            const piece = Math.min(chunk.length - at, kPieceBytes);
            const ends = last && at + piece === chunk.length;
            heap().set(chunk.subarray(at, at + piece), input);
            let read = 0;
            let status;
            do {
                status = wasm.qhzarn_converter_convert(this.#native, input + read, piece - read, firstSize,
                                                       output, kPieceOutputBytes, secondSize, ends ? 1 : 0);
                if (status === kNoMemory) {
                    wasm.qhzarn_converter_reset(this.#native);
                    throw new RangeError(`${where}: out of memory for the text held back; the text is dropped`);
                }
                if (status !== kInputEmpty && status !== kOutputFull) {
                    throw new Error(`${where}: the converter returned ${status}`);
                }
                read += sizeAt(firstSize);
                const written = sizeAt(secondSize);
                if (written > 0) {
                    parts.push(heap().slice(output, output + written));
                    length += written;
                }
            } while (status === kOutputFull);
            at += piece;
        } while (at < chunk.length);
        return parts.length === 0 ? new Uint8Array(0) : joined(parts, length);
    }
}

/** A TransformStream from Qh315 chunks to Zarn chunks (Uint8Array both). */
export class ConverterStream extends TransformStream {
    constructor(options) {
        flagsOf(options, "qhzarn.ConverterStream");
        const converter = new Converter(options);
        super({
            transform(chunk, controller) {
                checkBytes(chunk, "qhzarn.ConverterStream", "each chunk");
                const out = converter.push(chunk);
                if (out.length > 0) controller.enqueue(out);
            },
            flush(controller) {
                const out = converter.finish();
                if (out.length > 0) controller.enqueue(out);
            },
        });
    }
}
