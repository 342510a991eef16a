// The speed of qhzarn.mjs's convert against the native qhzarn_convert on the same bytes: the
// glyph-dense, mixed and ascii corpora, written and timed natively by qhzarn_corpus_bench, then
// converted here, checked against the native results and timed. Prints MB/s of input, the
// fastest of kRuns calls on each side, and the module's share of the native figure.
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

function fastest(convert, bytes) {
    let best = 0;
    for (let run = 0; run < kRuns; ++run) {
        const start = performance.now();
        convert(bytes);
        const seconds = (performance.now() - start) / 1000;
        best = Math.max(best, bytes.length / kMega / seconds);
    }
    return best;
}

const { convert } = await import(pathToFileURL(join(webDir, "qhzarn.mjs")));
const folder = mkdtempSync(join(tmpdir(), "qhzarn-bench-"));
try {
    console.log(`convert on corpora of ${mib} MiB, MB/s of input, the fastest of ${kRuns} calls (Node ${process.version})`);
    console.log(`${"corpus".padEnd(12)} ${"native".padStart(9)} ${"wasm".padStart(9)} ${"wasm/native".padStart(12)}`);
    for (const { name, native } of nativeFigures(folder)) {
        const bytes = readFileSync(join(folder, `${name}.qh315`));
        if (!Buffer.from(convert(bytes)).equals(readFileSync(join(folder, `${name}.zarn`)))) {
            fail(`the module's result on ${name} differs from the native one`);
        }
        const wasm = fastest(convert, bytes);
        console.log(`${name.padEnd(12)} ${native.toFixed(1).padStart(9)} ${wasm.toFixed(1).padStart(9)} ${(wasm / native).toFixed(2).padStart(12)}`);
    }
} finally {
    rmSync(folder, { recursive: true, force: true });
}
