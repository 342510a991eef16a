// The page in Chromium, driven headless by Playwright: files set on the input are converted
// with and without the strip checkbox, and their downloads are byte for byte what the native
// qh2zarn writes; a 64 MiB file shows progress and finishes; keyboard alone reaches and works
// every control; nothing is requested from another origin, and the page may fetch nothing at all.
// Screenshots of the page with converted files, narrow and wide, go to QHZARN_SCREENSHOT_DIR.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { accessSync, constants, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { readTextCases } from "./text_cases.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const sourceDir = join(here, "..", "..");
const kLargeFileBytes = 64 << 20;
const kNarrowWidth = 320;
const kWideWidth = 1280;
const kConvertTimeout = 120_000;

function required(name, what) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} must name ${what}`);
    return value;
}

const webDir = required("QHZARN_WEB_DIR", "the built page's folder (build/wasm/web)");
const qh2zarn = required("QHZARN_QH2ZARN", "the native qh2zarn, whose results the downloads must match");
const screenshotDir = required("QHZARN_SCREENSHOT_DIR", "the folder for the page's screenshots");

async function loadPlaywright() {
    try {
        return await import("playwright-core");
    } catch (error) {
        throw new Error(`playwright-core is missing (run npm ci in ${here}): ${error.message}`);
    }
}

// Debian's chromium from QHZARN_CHROMIUM or the PATH; Playwright downloads no browser of its own.
function chromiumPath() {
    if (process.env.QHZARN_CHROMIUM) return process.env.QHZARN_CHROMIUM;
    for (const dir of (process.env.PATH ?? "").split(delimiter)) {
        const candidate = join(dir, "chromium");
        try {
            accessSync(candidate, constants.X_OK);
            return candidate;
        } catch {
            // not in this folder
        }
    }
    throw new Error("chromium is not on the PATH; install Debian's chromium or set QHZARN_CHROMIUM");
}

function startServer() {
    const server = spawn("/usr/bin/python3", [join(sourceDir, "web", "serve.py"), webDir, "--port", "0"],
                         { stdio: ["ignore", "pipe", "inherit"] });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.once("exit", (code) => reject(new Error(`serve.py stopped with exit code ${code}`)));
        server.stdout.setEncoding("utf8");
        server.stdout.once("data", (line) => {
            const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(line);
            if (url) resolve({ server, origin: new URL(url[0]).origin });
            else reject(new Error(`serve.py printed ${JSON.stringify(line)}`));
        });
    });
}

function nativeResult(file, strip) {
    const out = `${file}.${strip ? "stripped" : "converted"}.zarn`;
    const run = spawnSync(qh2zarn, [...(strip ? ["--strip"] : []), "-o", out, file], { encoding: "utf8" });
    assert.equal(run.status, 0, `qh2zarn ${file}: ${run.stderr}`);
    return readFileSync(out);
}

function digest(bytes) {
    return createHash("sha256").update(bytes).digest("hex");
}

// The files the page converts: the bundled sample, every text case's source in a row (so every
// rule, lead byte and bracket meets the page), and a name without an extension.
function writeInputs(dir) {
    const sample = join(dir, "sample.qh315");
    copyFileSync(join(sourceDir, "samples", "sample.qh315"), sample);
    const sources = readTextCases().filter((c) => c.options.strip === false).map((c) => c.source);
    const cases = join(dir, "text cases.txt");
    writeFileSync(cases, Buffer.concat(sources.flatMap((s) => [s, Buffer.from("\r\n")])));
    const bare = join(dir, "notes");
    writeFileSync(bare, Buffer.from("be2dbe34a1bc41a1bd0d0abe37be7c", "hex"));
    return [sample, cases, bare];
}

function writeLargeInput(dir) {
    const pattern = readFileSync(join(dir, "text cases.txt"));
    const large = Buffer.alloc(kLargeFileBytes);
    for (let at = 0; at < large.length; at += pattern.length) pattern.copy(large, at);
    const path = join(dir, "large.qh315");
    writeFileSync(path, large);
    return path;
}

// The name the page gives each input's download.
const downloadNames = new Map([["sample.qh315", "sample.zarn"], ["text cases.txt", "text cases.zarn"],
                               ["notes", "notes.zarn"], ["large.qh315", "large.zarn"]]);

function zarnName(path) {
    return downloadNames.get(path.slice(path.lastIndexOf("/") + 1));
}

let browser;
let server;
let origin;
let workDir;
let inputs;
const requests = [];

before(async () => {
    const { chromium } = await loadPlaywright();
    ({ server, origin } = await startServer());
    browser = await chromium.launch({
        executablePath: chromiumPath(),
        args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    });
    workDir = mkdtempSync(join(tmpdir(), "qhzarn-page-"));
    inputs = writeInputs(workDir);
    mkdirSync(screenshotDir, { recursive: true });
});

after(async () => {
    await browser?.close();
    server?.kill();
    if (workDir) rmSync(workDir, { recursive: true, force: true });
});

async function openPage(width = kWideWidth) {
    const context = await browser.newContext({ viewport: { width, height: 900 }, acceptDownloads: true });
    context.on("request", (request) => requests.push(request.url()));
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${origin}/`);
    return { context, page, errors };
}

async function waitConverted(page, count) {
    await page.waitForFunction((n) => document.querySelectorAll(".file .actions:not([hidden])").length === n,
                               count, { timeout: kConvertTimeout });
}

async function downloadBytes(download) {
    return readFileSync(await download.path());
}

async function checkDownload(page, button, input, strip) {
    const [download] = await Promise.all([page.waitForEvent("download"), button.click()]);
    assert.equal(download.suggestedFilename(), zarnName(input));
    assert.ok((await downloadBytes(download)).equals(nativeResult(input, strip)), `${input}, strip ${strip}`);
}

describe("the page", () => {
    test("converts the files set on its input, with and without the checkbox, as qh2zarn does", { timeout: kConvertTimeout }, async () => {
        const { context, page, errors } = await openPage();
        await page.setInputFiles("#files", inputs);
        await waitConverted(page, inputs.length);
        const rows = page.locator(".file");
        for (let k = 0; k < inputs.length; ++k) {
            await checkDownload(page, rows.nth(k).locator("button.download"), inputs[k], false);
        }

        await page.getByLabel("Remove bracketed passages").check();
        await waitConverted(page, inputs.length);
        const downloads = [];
        page.on("download", (download) => downloads.push(download));
        await page.getByRole("button", { name: "Download all" }).click();
        while (downloads.length < inputs.length) await page.waitForEvent("download");
        const byName = new Map(downloads.map((d) => [d.suggestedFilename(), d]));
        for (const input of inputs) {
            const download = byName.get(zarnName(input));
            assert.ok(download, `no download of ${zarnName(input)}`);
            assert.ok((await downloadBytes(download)).equals(nativeResult(input, true)), `${input}, stripped`);
        }
        assert.deepEqual(errors, []);
        await context.close();
    });

    test("converts a file dropped on the page", { timeout: kConvertTimeout }, async () => {
        const { context, page, errors } = await openPage();
        assert.ok(await page.locator("#not-started").isHidden());
        const sample = readFileSync(inputs[0]);
        await page.evaluate((bytes) => {
            const files = new DataTransfer();
            files.items.add(new File([new Uint8Array(bytes)], "dropped.qh315"));
            document.querySelector("h1").dispatchEvent(new DragEvent("drop", { bubbles: true, dataTransfer: files }));
        }, [...sample]);
        await waitConverted(page, 1);
        const [download] = await Promise.all([page.waitForEvent("download"), page.locator("button.download").click()]);
        assert.equal(download.suggestedFilename(), "dropped.zarn");
        assert.ok((await downloadBytes(download)).equals(nativeResult(inputs[0], false)));
        assert.deepEqual(errors, []);
        await context.close();
    });

    test("shows the progress of a 64 MiB file and finishes it", { timeout: kConvertTimeout }, async () => {
        const large = writeLargeInput(workDir);
        const { context, page, errors } = await openPage();
        await page.evaluate(() => {
            window.progressSeen = [];
            new MutationObserver((records) => {
                for (const record of records) window.progressSeen.push(record.target.value);
            }).observe(document.body, { attributes: true, subtree: true, attributeFilter: ["value"] });
        });
        await page.setInputFiles("#files", large);
        await waitConverted(page, 1);
        const seen = await page.evaluate(() => window.progressSeen);
        assert.ok(seen.some((value) => value > 0 && value < 100), `progress values seen: ${seen.join(", ")}`);
        const [download] = await Promise.all([page.waitForEvent("download"), page.locator("button.download").click()]);
        assert.equal(digest(await downloadBytes(download)), digest(nativeResult(large, false)));
        assert.match(await page.locator(".sizes").textContent(), /Qh315: 67.1 MB, Zarn: [\d.]+ MB/);
        assert.deepEqual(errors, []);
        await context.close();
    });

    test("keyboard alone reaches and works every control", { timeout: kConvertTimeout }, async () => {
        const { context, page } = await openPage();
        await page.setInputFiles("#files", inputs.slice(0, 2));
        await waitConverted(page, 2);

        const reached = new Set();
        for (let k = 0; k < 20; ++k) {
            await page.keyboard.press("Tab");
            reached.add(await page.evaluate(() => {
                const e = document.activeElement;
                return e.id || `${e.className} ${e.closest(".file")?.querySelector(".file-name").textContent}`;
            }));
        }
        const expected = ["files", "strip", "download-all"];
        for (const input of inputs.slice(0, 2)) {
            const name = input.slice(input.lastIndexOf("/") + 1);
            expected.push(`download ${name}`, `view-toggle ${name}`, `preview-text ${name}`);
        }
        for (const control of expected) assert.ok(reached.has(control), `Tab never reached ${control}: ${[...reached].join(" | ")}`);

        const toggle = page.locator("button.view-toggle").first();
        await toggle.focus();
        await page.keyboard.press("Space");
        assert.equal(await toggle.getAttribute("aria-pressed"), "true");
        assert.ok(await page.locator(".preview-hex").first().isVisible());

        const [download] = await Promise.all([page.waitForEvent("download"),
                                              page.locator("button.download").first().press("Enter")]);
        assert.equal(download.suggestedFilename(), zarnName(inputs[0]));

        await page.locator("#strip").focus();
        await page.keyboard.press("Space");
        assert.ok(await page.locator("#strip").isChecked());
        await waitConverted(page, 2);
        await context.close();
    });

    test("looks right narrow and wide (screenshots)", { timeout: kConvertTimeout }, async () => {
        for (const [width, name] of [[kNarrowWidth, "page-narrow.png"], [kWideWidth, "page-wide.png"]]) {
            const { context, page } = await openPage(width);
            await page.setInputFiles("#files", [inputs[0], inputs[2]]);
            await waitConverted(page, 2);
            const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            assert.ok(overflow <= 0, `the page is ${overflow} px wider than a ${width} px window`);
            await page.screenshot({ path: join(screenshotDir, name), fullPage: true });
            await context.close();
        }
    });

    test("may fetch nothing itself, and nothing came from another origin", async () => {
        const { context, page } = await openPage();
        const fetched = await page.evaluate(() => fetch("icon.svg").then(() => "fetched", () => "blocked"));
        assert.equal(fetched, "blocked", "the page's Content-Security-Policy lets it fetch");
        await context.close();
        const foreign = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith("blob:"));
        assert.ok(requests.length > 0);
        assert.deepEqual(foreign, []);
    });
});
