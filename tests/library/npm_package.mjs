// The npm package as its users meet it: `npm install ./plinkbox-<version>.tgz` into an empty
// folder, then imported by its name from a module there. For a table of codes its wav(code)
// must be exactly what the Linux program's `plinkbox --code CODE --output` saves, sound(code)
// the same samples; texts that are not codes are errors that say so. Prints one line per check
// and exits non-zero when one fails.
//
// Usage: node npm_package.mjs --tarball PLINKBOX.tgz --npm NPM --program PLINKBOX
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, basename } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: { tarball: { type: "string" }, npm: { type: "string" }, program: { type: "string" } },
});

// As in installed_library.py: the README's codes, and as people type them.
const kTypedCodes = ["a1w5wnz36", "a0000001s", "A1W5WNZ36", " a1w5wnz36 ", "aiw5wnz36",
  "alw5wnz36", "aOOOOOO1s"];
const kStates = [0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 305419896];
const kBadCodes = ["a1w5wnz37", "a1w5wzn36", "a1w5wnz3", "a1w5wnz366", "a1w5wnzu6", "b1w5wnz36",
  "a4000000s", "", "   ", "a1w5 wnz36"];

const work = mkdtempSync(join(tmpdir(), "plinkbox-npm-"));
let failures = 0;
let plinkbox = null;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function saved(code, name) {
  const file = join(work, name + ".wav");
  execFileSync(options.program, ["--code", code, "--output", file]);
  return readFileSync(file);
}

const checks = [
  ["installed and imported by its name", async () => {
    const folder = join(work, "user");
    mkdirSync(folder);
    execFileSync(options.npm, ["install", "--no-audit", "--no-fund", "--silent", "--offline",
      options.tarball], { cwd: folder });
    const installed = readdirSync(join(folder, "node_modules", "plinkbox")).sort();
    check(JSON.stringify(installed) ===
          JSON.stringify(["LICENSE", "README.md", "package.json", "plinkbox.d.ts", "plinkbox.js"]),
          "the package holds " + installed);
    const source = readFileSync(join(folder, "node_modules", "plinkbox", "plinkbox.js"), "utf8");
    for (const word of ["SharedArrayBuffer", "Worker", "document", "window", "require("]) {
      check(!source.includes(word), "the module uses " + word);
    }
    writeFileSync(join(folder, "user.mjs"), 'export * from "plinkbox";\n');
    plinkbox = await import(pathToFileURL(join(folder, "user.mjs")).href);
    let early = null;
    try { plinkbox.wav("a1w5wnz36"); } catch (error) { early = error; }
    check(early !== null && /await ready/.test(early.message), "a call before ready did not throw");
    await plinkbox.ready;
  }],
  ["types", () => {
    const types = readFileSync(join(work, "user", "node_modules", "plinkbox", "plinkbox.d.ts"),
      "utf8");
    const declared = [...types.matchAll(/export (?:const|function) (\w+)/g)].map((m) => m[1]);
    check(JSON.stringify(declared.sort()) === JSON.stringify(Object.keys(plinkbox).sort()),
          "the .d.ts declares " + declared + ", the module exports " + Object.keys(plinkbox));
  }],
  ["version", () => {
    const said = execFileSync(options.program, ["--version"], { encoding: "utf8" }).trim();
    check(said === "plinkbox " + plinkbox.version, "version " + plinkbox.version + ", " + said);
    const tarball = basename(options.tarball);
    check(tarball === "plinkbox-" + plinkbox.version + ".tgz", "the tarball is " + tarball);
  }],
  ["the program's files", () => {
    const codes = kTypedCodes.concat(kStates.map((state) => plinkbox.code(state)));
    codes.forEach((code, n) => {
      const file = saved(code, "program-" + n);
      const made = plinkbox.wav(code);
      check(made instanceof Uint8Array && made.length === 88244, "wav(" + code + ") is no file");
      check(Buffer.compare(Buffer.from(made), file) === 0,
            "wav('" + code + "') differs from what plinkbox saved");
      const samples = plinkbox.sound(code);
      const data = new Int16Array(file.buffer.slice(file.byteOffset + 44, file.byteOffset + 88244));
      check(samples instanceof Int16Array && samples.length === 44100 &&
            samples.every((value, i) => value === data[i]),
            "sound('" + code + "') differs from the file's samples");
    });
    kStates.forEach((state) => check(plinkbox.state(plinkbox.code(state)) === state,
                                      "state(code(" + state + ")) is not " + state));
    console.log("       " + codes.length + " codes, each file the program's");
  }],
  ["bad codes", () => {
    for (const code of kBadCodes) {
      for (const call of ["wav", "sound", "state"]) {
        let thrown = null;
        try { plinkbox[call](code); } catch (error) { thrown = error; }
        check(thrown instanceof Error && thrown.message.includes("'" + code + "' is not a sound's code"),
              call + "('" + code + "') " + (thrown ? "threw " + thrown.message : "did not throw"));
      }
      const program = spawnSync(options.program, ["--code", code, "--output", join(work, "bad")]);
      check(program.status === 2, "plinkbox took '" + code + "'");
    }
    for (const state of [-1, 2 ** 32, 1.5, NaN, "7"]) {
      let thrown = null;
      try { plinkbox.code(state); } catch (error) { thrown = error; }
      check(thrown instanceof RangeError, "code(" + state + ") did not throw a RangeError");
    }
  }],
  ["codes in sequence", () => {
    const folder = join(work, "export");
    const printed = execFileSync(options.program, ["--export", folder, "--count", "4"],
      { encoding: "utf8" }).trim().split("\n");
    const exported = printed.map((path) => basename(path).slice("plinkbox-".length, -".wav".length));
    const walked = [plinkbox.state(exported[0])];
    while (walked.length < 4) walked.push(plinkbox.next(walked[walked.length - 1]));
    check(JSON.stringify(walked.map(plinkbox.code)) === JSON.stringify(exported),
          "the export made " + exported + ", next() walks " + walked.map(plinkbox.code));
  }],
];

for (const [name, body] of checks) {
  try {
    await body();
    console.log("[ ok ] npm package: " + name);
  } catch (error) {
    ++failures;
    console.log("[FAIL] npm package: " + name + ": " + error.message);
    if (plinkbox === null) break;
  }
}
rmSync(work, { recursive: true, force: true });
process.exit(failures === 0 ? 0 : 1);
