// The text cases that the native C interface writes (make_text_cases), one per line:
//     flags | source | result    # name
// flags 0 converts, 1 strips by units, 2 strips as the DLL's mode 0; source and result are hex
// bytes separated by spaces, "XX*N" for N bytes XX and "-" for none.
import { readFileSync } from "node:fs";

export const stripOptions = [{ strip: false }, { strip: true }, { strip: "exact" }];

export function textCasesPath() {
    const path = process.env.QHZARN_TEXT_CASES;
    if (!path) throw new Error("QHZARN_TEXT_CASES must name the text cases that make_text_cases writes");
    return path;
}

export function fromHex(field) {
    if (field === "-") return new Uint8Array(0);
    const bytes = [];
    for (const token of field.split(/\s+/)) {
        const [hex, count = "1"] = token.split("*");
        if (!/^[0-9A-Fa-f]{2}$/.test(hex) || !/^\d+$/.test(count)) throw new Error(`bad hex token ${JSON.stringify(token)}`);
        for (let k = 0; k < Number(count); ++k) bytes.push(parseInt(hex, 16));
    }
    return Uint8Array.from(bytes);
}

export function toHex(bytes, limit = 48) {
    const shown = [...bytes.subarray(0, limit)].map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
    return bytes.length > limit ? `${shown} ... (${bytes.length} bytes)` : shown || "-";
}

export function readTextCases(path = textCasesPath()) {
    const cases = [];
    readFileSync(path, "latin1").split("\n").forEach((line, index) => {
        const text = line.trim();
        if (text === "" || text.startsWith("#")) return;
        const hash = text.indexOf("#");
        const fields = (hash < 0 ? text : text.slice(0, hash)).split("|").map((f) => f.trim());
        if (fields.length !== 3 || !/^[012]$/.test(fields[0])) throw new Error(`${path}:${index + 1}: not a text case`);
        cases.push({
            line: index + 1,
            name: hash < 0 ? `line ${index + 1}` : text.slice(hash + 1).trim(),
            options: stripOptions[Number(fields[0])],
            source: fromHex(fields[1]),
            result: fromHex(fields[2]),
        });
    });
    if (cases.length === 0) throw new Error(`${path}: no text cases`);
    return cases;
}
