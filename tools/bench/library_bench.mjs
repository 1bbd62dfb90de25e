// Times the npm package's module: the WAV files of COUNT codes (1000 unless given) made one
// after another, the same codes as library_bench.c. Run by tools/bench-library.sh.
// Usage: node library_bench.mjs MODULE [COUNT]
import { pathToFileURL } from "node:url";

const plinkbox = await import(pathToFileURL(process.argv[2]).href);
const count = Number(process.argv[3] || 1000);
await plinkbox.ready;
let checksum = 0;
let state = 12345;
const start = performance.now();
for (let n = 0; n < count; ++n) {
  checksum += plinkbox.wav(plinkbox.code(state))[1000];
  state = (Math.imul(state, 2654435761) + 1) >>> 0;
}
const ms = performance.now() - start;
console.log(`Node: ${count} codes in ${ms.toFixed(0)} ms (${(ms / count).toFixed(3)} ms a code; ` +
            `checksum ${checksum})`);
