// Types of qhzarn.mjs: Qh315 text to Zarn text.

/** What to do with bracketed passages (A1 BC ... A1 BD). */
export interface Options {
    /**
     * false (the default) converts the whole text; true removes each passage from an opening
     * bracket through the next closing one, where both stand as units of the text; "exact" removes
     * them as mode 0 of the Windows DLL does, for results that must match the DLL's.
     */
    strip?: boolean | "exact";
}

/** The converter's version, "1.0.0.1". */
export const version: string;

/**
 * Converts a whole Qh315 text to Zarn text. Throws a TypeError for bad arguments and a
 * RangeError when the module's memory (4 GiB at most) runs out.
 */
export function convert(bytes: Uint8Array, options?: Options): Uint8Array;

/**
 * Converts a text given in pieces, cut anywhere. Each push returns the output that is final so
 * far; finish returns the rest and starts a new text. The outputs joined are convert's result.
 */
export class Converter {
    constructor(options?: Options);
    push(chunk: Uint8Array): Uint8Array;
    finish(): Uint8Array;
}

/** A TransformStream from Qh315 chunks to Zarn chunks, as TextDecoderStream is for text. */
export class ConverterStream extends TransformStream<Uint8Array, Uint8Array> {
    constructor(options?: Options);
}
