// The page: a list of chosen files, each converted in the worker, with its sizes, a download
// button and a preview of the result.

const kZarnLeads = [0xf8, 0xfb];
const kZarnTrails = [0xa1, 0xfe];
const kFirstLead = 0x80;
const kHexRowBytes = 16;
const kKilo = 1000;

const fileInput = document.getElementById("files");
const dropZone = document.getElementById("drop-zone");
const stripBox = document.getElementById("strip");
const results = document.getElementById("results");
const fileList = document.getElementById("file-list");
const downloadAll = document.getElementById("download-all");
const announcer = document.getElementById("announcer");
const fileTemplate = document.getElementById("file-template");

const entries = [];
let nextId = 0;
let worker = null;

function formatSize(bytes) {
    if (bytes < 10 * kKilo) return `${bytes.toLocaleString("en")} bytes`;
    const units = ["kB", "MB", "GB"];
    let value = bytes / kKilo;
    let unit = 0;
    while (value >= kKilo && unit + 1 < units.length) {
        value /= kKilo;
        ++unit;
    }
    return `${value.toLocaleString("en", { maximumFractionDigits: 1 })} ${units[unit]}`;
}

// "text.qh315" gives "text.zarn"; a name without an extension gets ".zarn" added.
function zarnName(name) {
    const dot = name.lastIndexOf(".");
    return `${dot > 0 ? name.slice(0, dot) : name}.zarn`;
}

function hexByte(b) {
    return b.toString(16).toUpperCase().padStart(2, "0");
}

function isZarnCode(lead, trail) {
    return lead >= kZarnLeads[0] && lead <= kZarnLeads[1] && trail >= kZarnTrails[0] && trail <= kZarnTrails[1];
}

function isControl(b) {
    return (b < 0x20 && b !== 0x09 && b !== 0x0a && b !== 0x0d) || b === 0x7f;
}

function codeBox(bytes, kind, label) {
    const box = document.createElement("span");
    box.className = kind === "zarn" ? "code" : "code control";
    box.title = `${label} ${[...bytes].map(hexByte).join(" ")}`;
    for (const b of bytes) {
        const line = document.createElement("span");
        line.textContent = hexByte(b);
        box.append(line);
    }
    return box;
}

// The text as GB2312, with each Zarn code and control byte drawn as a box of its hex bytes.
function previewText(bytes) {
    const decoder = new TextDecoder("gb18030");
    const fragment = document.createDocumentFragment();
    let runStart = 0;
    const endRun = (end) => {
        if (end > runStart) fragment.append(decoder.decode(bytes.subarray(runStart, end)));
    };
    let at = 0;
    while (at < bytes.length) {
        const b = bytes[at];
        if (b >= kFirstLead && at + 1 < bytes.length && isZarnCode(b, bytes[at + 1])) {
            endRun(at);
            fragment.append(codeBox(bytes.subarray(at, at + 2), "zarn", "Zarn code"));
            at += 2;
            runStart = at;
        } else if (isControl(b)) {
            endRun(at);
            fragment.append(codeBox(bytes.subarray(at, at + 1), "control", "Control byte"));
            runStart = ++at;
        } else {
            at += b >= kFirstLead ? 2 : 1;
        }
    }
    endRun(bytes.length);
    return fragment;
}

function previewHex(bytes) {
    const rows = [];
    for (let at = 0; at < bytes.length; at += kHexRowBytes) {
        const row = [...bytes.subarray(at, at + kHexRowBytes)].map(hexByte).join(" ");
        rows.push(`${at.toString(16).padStart(8, "0")}  ${row}`);
    }
    return rows.join("\n");
}

function announce(message) {
    announcer.textContent = message;
}

function part(entry, name) {
    return entry.row.querySelector(`.${name}`);
}

function showProgress(entry, done, total) {
    const percent = total === 0 ? 100 : Math.floor((100 * done) / total);
    part(entry, "progress").hidden = false;
    const bar = part(entry, "progress").querySelector("progress");
    bar.value = percent;
    part(entry, "progress-text").textContent = `${percent} %`;
}

function showError(entry, message) {
    part(entry, "progress").hidden = true;
    const error = part(entry, "error");
    error.textContent = `Could not convert this file: ${message}`;
    error.hidden = false;
    announce(`${entry.file.name} could not be converted.`);
}

function showResult(entry, result, preview) {
    URL.revokeObjectURL(entry.url);
    entry.result = result;
    entry.url = URL.createObjectURL(result);
    part(entry, "progress").hidden = true;
    part(entry, "sizes").textContent =
        `Qh315: ${formatSize(entry.file.size)}, Zarn: ${formatSize(result.size)}`;
    part(entry, "actions").hidden = false;
    part(entry, "preview").hidden = false;
    const shown = preview.length < result.size ? `the first ${formatSize(preview.length)}` : "all of it";
    part(entry, "preview-heading").textContent = `Preview of ${zarnName(entry.file.name)} (${shown})`;
    part(entry, "preview-text").replaceChildren(previewText(preview));
    part(entry, "preview-hex").textContent = previewHex(preview);
    announce(`${entry.file.name} is converted.`);
    updateDownloadAll();
}

function resetRow(entry) {
    entry.result = null;
    entry.failed = false;
    part(entry, "sizes").textContent = `Qh315: ${formatSize(entry.file.size)}, converting…`;
    part(entry, "error").hidden = true;
    part(entry, "actions").hidden = true;
    part(entry, "preview").hidden = true;
    showProgress(entry, 0, entry.file.size);
}

function download(entry) {
    const link = document.createElement("a");
    link.href = entry.url;
    link.download = zarnName(entry.file.name);
    link.click();
}

function updateDownloadAll() {
    downloadAll.hidden = entries.filter((entry) => entry.result).length < 2;
}

// After a failure the worker's converter may be unusable (its memory ran out): the files still
// waiting go to a new worker.
function onFailure(entry, message) {
    entry.failed = true;
    showError(entry, message);
    startWorker();
    for (const waiting of entries) {
        if (!waiting.result && !waiting.failed) convertEntry(waiting);
    }
}

function onWorkerMessage({ data }) {
    const entry = entries.find((e) => e.id === data.id);
    if (!entry) return;
    if (data.type === "progress") showProgress(entry, data.done, data.total);
    if (data.type === "done") showResult(entry, data.result, data.preview);
    if (data.type === "error") onFailure(entry, data.message);
}

function onWorkerError(event) {
    event.preventDefault();
    for (const entry of entries) {
        if (!entry.result) showError(entry, "the converter did not start in this browser");
    }
}

// A worker of its own for each strip setting: changing it drops the work under the old one.
function startWorker() {
    worker?.terminate();
    worker = new Worker(new URL("worker.mjs", import.meta.url), { type: "module" });
    worker.onmessage = onWorkerMessage;
    worker.onerror = onWorkerError;
}

function convertEntry(entry) {
    resetRow(entry);
    worker.postMessage({ id: entry.id, file: entry.file, strip: stripBox.checked });
}

function makeRow(entry) {
    const row = fileTemplate.content.firstElementChild.cloneNode(true);
    entry.row = row;
    part(entry, "file-name").textContent = entry.file.name;
    const headingId = `preview-${entry.id}`;
    part(entry, "preview-heading").id = headingId;
    part(entry, "preview-text").setAttribute("aria-labelledby", headingId);
    part(entry, "preview-hex").setAttribute("aria-labelledby", headingId);
    part(entry, "progress").querySelector("progress").setAttribute("aria-label", `Converting ${entry.file.name}`);
    part(entry, "download").textContent = `Download ${zarnName(entry.file.name)}`;
    part(entry, "download").addEventListener("click", () => download(entry));
    const toggle = part(entry, "view-toggle");
    toggle.addEventListener("click", () => {
        const hex = toggle.getAttribute("aria-pressed") !== "true";
        toggle.setAttribute("aria-pressed", String(hex));
        part(entry, "preview-text").hidden = hex;
        part(entry, "preview-hex").hidden = !hex;
    });
    return row;
}

function addFiles(files) {
    for (const file of files) {
        const entry = { id: nextId++, file, result: null, failed: false, url: null, row: null };
        entries.push(entry);
        fileList.append(makeRow(entry));
        convertEntry(entry);
    }
    results.hidden = entries.length === 0;
    updateDownloadAll();
}

fileInput.addEventListener("change", () => {
    addFiles(fileInput.files);
    fileInput.value = "";
});

stripBox.addEventListener("change", () => {
    startWorker();
    for (const entry of entries) convertEntry(entry);
    updateDownloadAll();
});

downloadAll.addEventListener("click", () => {
    for (const entry of entries) {
        if (entry.result) download(entry);
    }
});

// Files dropped anywhere on the page are taken, rather than opened by the browser in its place.
document.addEventListener("dragover", (event) => {
    event.preventDefault();
    dropZone.classList.add("dragging");
});
document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) dropZone.classList.remove("dragging");
});
document.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("dragging");
    addFiles(event.dataTransfer.files);
});

document.getElementById("not-started").hidden = true;
startWorker();
