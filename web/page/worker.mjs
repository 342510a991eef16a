// Converts the page's files one after another, off the page's thread. A file is read in slices
// and fed to a streaming converter, so files of hundreds of megabytes take little memory here.
//
// Messages in:  { id, file, strip }
// Messages out: { id, type: "progress", done, total }
//               { id, type: "done", result: Blob, preview: Uint8Array }
//               { id, type: "error", message }

// Loaded without blocking this script, so that messages posted while the module is still
// loading find the handler below in place.
const qhzarn = import("./qhzarn.mjs");

const kSliceBytes = 4 << 20;
// The start of the result that the page previews.
const kPreviewBytes = 16 << 10;
// Output pieces are folded into a Blob every so often, which the browser may keep on disk.
const kFoldBytes = 64 << 20;

class ResultParts {
    constructor() {
        this.blob = new Blob([]);
        this.pending = [];
        this.pendingBytes = 0;
        this.preview = new Uint8Array(kPreviewBytes);
        this.previewBytes = 0;
    }

    add(bytes) {
        if (bytes.length === 0) return;
        const previewed = Math.min(bytes.length, kPreviewBytes - this.previewBytes);
        this.preview.set(bytes.subarray(0, previewed), this.previewBytes);
        this.previewBytes += previewed;
        this.pending.push(bytes);
        this.pendingBytes += bytes.length;
        if (this.pendingBytes >= kFoldBytes) this.fold();
    }

    fold() {
        this.blob = new Blob([this.blob, ...this.pending]);
        this.pending = [];
        this.pendingBytes = 0;
    }
}

async function convertFile({ id, file, strip }) {
    const { Converter } = await qhzarn;
    const converter = new Converter({ strip });
    const parts = new ResultParts();
    for (let done = 0; done < file.size;) {
        const end = Math.min(done + kSliceBytes, file.size);
        const slice = new Uint8Array(await file.slice(done, end).arrayBuffer());
        parts.add(converter.push(slice));
        done = end;
        postMessage({ id, type: "progress", done, total: file.size });
    }
    parts.add(converter.finish());
    parts.fold();
    postMessage({ id, type: "done", result: parts.blob, preview: parts.preview.slice(0, parts.previewBytes) });
}

// What the page tells the user; the module's RangeError means that its memory ran out.
function reason(error) {
    return error instanceof RangeError ? "it needs more memory than this browser gives the page" : error.message;
}

let queue = Promise.resolve();

onmessage = ({ data }) => {
    queue = queue.then(() =>
        convertFile(data).catch((error) => postMessage({ id: data.id, type: "error", message: reason(error) })));
};
