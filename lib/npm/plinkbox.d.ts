/** Resolves once the core is ready; call the functions below only after it. */
export const ready: Promise<void>;

/**
 * The sound `code` names: 44100 samples, one second at 44100 Hz, exactly as its WAV file holds
 * them. Throws an Error for a text that is not a code.
 */
export function sound(code: string): Int16Array;

/** The WAV file Plinkbox saves for `code`, 88244 bytes. Throws an Error for a text that is not a code. */
export function wav(code: string): Uint8Array;

/** The code of the sound made from `state`, an integer from 0 to 4294967295. */
export function code(state: number): string;

/** The state `code` names. Throws an Error for a text that is not a code. */
export function state(code: string): number;

/** The state of the sound after the one made from `state`, as Plinkbox's Next! makes them. */
export function next(state: number): number;

/** The version of Plinkbox whose sounds these are, for example "1.0.0". */
export const version: string;
