// The speed of the converter in WebAssembly against the native qhzarn_convert on the same bytes:
// the glyph-dense, mixed and ascii corpora, written and timed natively by qhzarn_corpus_bench,
// then converted here, checked against the native results and timed two ways:
//   engine     qhzarn_convert inside the module's memory, as the native figure is taken;
//   convert()  qhzarn.mjs's convert, which also copies the text in and the result out.
// Prints MB/s of input, the fastest of kRuns calls each, and the shares of the native figure.
//
//   node web/bench/convert_bench.mjs [--quick]      (--quick: corpora of 1 MiB instead of 16)
//
// QHZARN_CORPUS_BENCH and QHZARN_WEB_DIR name the native program and the module's folder; they
// default to build/default/bench/qhzarn_corpus_bench and build/wasm/web.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const kRuns = 10;
const kMega = 1e6;
const kFullMiB = 16;
const kQuickMiB = 1;

const sourceDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const nativeBench = process.env.QHZARN_CORPUS_BENCH ?? join(sourceDir, "build/default/bench/qhzarn_corpus_bench");
const webDir = process.env.QHZARN_WEB_DIR ?? join(sourceDir, "build/wasm/web");
const mib = process.argv.includes("--quick") ? kQuickMiB : kFullMiB;

function fail(message) {
    console.error(`convert_bench: ${message}`);
    process.exit(1);
}

function nativeFigures(folder) {
    const run = spawnSync(nativeBench, [folder, String(mib)], { encoding: "utf8" });
    if (run.error) fail(`cannot run ${nativeBench}: ${run.error.message}`);
    if (run.status !== 0) fail(`${nativeBench} failed: ${run.stderr.trim()}`);
    return run.stdout.trim().split("\n").map((line) => {
        const [name, speed] = line.split(" ");
        return { name, native: Number(speed) };
    });
}

function fastest(call, bytes) {
    let best = 0;
    for (let run = 0; run < kRuns; ++run) {
        const start = performance.now();
        call();
        const seconds = (performance.now() - start) / 1000;
        best = Math.max(best, bytes.length / kMega / seconds);
    }
    return best;
}

// qhzarn_convert of an instance of its own, on the text already in its memory.
function engineSpeed(wasm, bytes) {
    const input = wasm.malloc(bytes.length);
    const capacity = wasm.qhzarn_max_converted_size(bytes.length);
    const output = wasm.malloc(capacity);
    const length = wasm.malloc(4);
    if (input === 0 || output === 0 || length === 0) fail(`no memory in the module for ${bytes.length} bytes`);
    new Uint8Array(wasm.memory.buffer).set(bytes, input);
    const speed = fastest(() => wasm.qhzarn_convert(input, bytes.length, output, capacity, length, 0), bytes);
    for (const block of [input, output, length]) wasm.free(block);
    return speed;
}

function ratio(a, b) {
    return (a / b).toFixed(2);
}

const { convert } = await import(pathToFileURL(join(webDir, "qhzarn.mjs")));
const engine = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(join(webDir, "qhzarn.wasm")))).exports;
engine._initialize();
const folder = mkdtempSync(join(tmpdir(), "qhzarn-bench-"));
try {
    console.log(`corpora of ${mib} MiB; MB/s of input, the fastest of ${kRuns} calls; Node ${process.version}`);
    const columns = ["corpus", "native", "engine", "convert()", "engine/native", "convert/native"];
    const widths = [12, 9, 9, 10, 14, 15];
    const row = (cells) => cells.map((cell, k) => (k === 0 ? cell.padEnd(widths[k]) : cell.padStart(widths[k]))).join(" ");
    console.log(row(columns));
    for (const { name, native } of nativeFigures(folder)) {
        const bytes = readFileSync(join(folder, `${name}.qh315`));
        if (!Buffer.from(convert(bytes)).equals(readFileSync(join(folder, `${name}.zarn`)))) {
            fail(`the module's result on ${name} differs from the native one`);
        }
        const inEngine = engineSpeed(engine, bytes);
        const throughConvert = fastest(() => convert(bytes), bytes);
        console.log(row([name, native.toFixed(1), inEngine.toFixed(1), throughConvert.toFixed(1),
                         ratio(inEngine, native), ratio(throughConvert, native)]));
    }
} finally {
    rmSync(folder, { recursive: true, force: true });
}
