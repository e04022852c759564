// Lays out the npm package `vesmark` in OUT: the core twice (for Node, and as an
// ES module for pages and bundlers, the wasm inside each), the entry points
// around api.js, the TypeScript declarations made from docs/vesmark.schema.json,
// package.json and the README.
// Usage: node build.mjs OUT VERSION CORE_JS CORE_WEB_MJS
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { declarations } from "./schema.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const [out, version, coreJs, coreWeb] = process.argv.slice(2);
if (!coreWeb) {
  console.error("usage: node build.mjs OUT VERSION CORE_JS CORE_WEB_MJS");
  process.exit(2);
}
const api = fs.readFileSync(path.join(here, "api.js"), "utf8");
const exported = "parse, ReplayError, version";
const write = (name, text) => fs.writeFileSync(path.join(out, name), text);

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
fs.copyFileSync(coreJs, path.join(out, "vesmark-core.cjs"));
fs.copyFileSync(coreWeb, path.join(out, "vesmark-core.mjs"));

// Node: one CommonJS module, which the ES entry re-exports, so that import and
// require share one core and one ReplayError.
write("index.cjs", `"use strict";
const createVesmarkCore = require("./vesmark-core.cjs");
const version = ${JSON.stringify(version)};
${api}
module.exports = { ${exported} };
`);
write("index.mjs", `import vesmark from "./index.cjs";

export const { ${exported} } = vesmark;
export default vesmark;
`);
// Pages and bundlers: an ES module, the core without its Node branch.
write("browser.mjs", `import createVesmarkCore from "./vesmark-core.mjs";

const version = ${JSON.stringify(version)};
${api}
export { ${exported} };
export default { ${exported} };
`);

const schema = JSON.parse(fs.readFileSync(path.join(root, "docs", "vesmark.schema.json"), "utf8"));
const types = `// Made from docs/vesmark.schema.json by packaging/npm/build.mjs.

${declarations(schema, "Game")}
export interface ParseOptions {
  /** Stands where vesmark-cli shows the path: the document's file and title, the error's text. Default: a Blob's name, else "replay.w3g". */
  name?: string;
  /** Leave out the actions, as --summary. */
  summary?: boolean;
  /** Read what a damaged file holds and name its damage, as --lenient. */
  lenient?: boolean;
  /** Called with what the core said on the way (vesmark-cli's standard error), when it said anything. */
  onDiagnostics?: (text: string) => void;
}

/** A Blob or File: its bytes, and a File's name. */
export interface BlobLike {
  arrayBuffer(): Promise<ArrayBuffer>;
  readonly name?: string;
}

/** A file that is no replay to show. */
export declare class ReplayError extends Error {
  /** "NAME: what failed", the line vesmark-cli writes. */
  readonly message: string;
  /** What failed alone: "cut short", "empty file", "This replay is corrupted", "damaged: ...". */
  readonly failure: string;
  readonly diagnostics: string;
}

/** The document of vesmark-cli --json of one replay's bytes; rejects with a ReplayError for a file that is no replay to show. */
export declare function parse(bytes: Uint8Array | ArrayBuffer | ArrayBufferView | BlobLike, options?: ParseOptions): Promise<Game>;

/** The version of the package and of the core in it. */
export declare const version: string;

declare const vesmark: { parse: typeof parse; ReplayError: typeof ReplayError; version: string };
export default vesmark;
`;
write("index.d.ts", types);
write("index.d.cts", types);

const entry = (types, js) => ({ types, default: js });
write("package.json", JSON.stringify({
  name: "vesmark",
  version,
  description: "Warcraft III replays read in JavaScript: the vesmark-cli --json document from a replay's bytes, by the Vesmark core as WebAssembly.",
  license: "MIT",
  keywords: ["warcraft", "warcraft3", "w3g", "replay", "wasm"],
  main: "./index.cjs",
  module: "./browser.mjs",
  types: "./index.d.ts",
  exports: {
    ".": {
      node: { import: entry("./index.d.ts", "./index.mjs"), require: entry("./index.d.cts", "./index.cjs") },
      default: entry("./index.d.ts", "./browser.mjs"),
    },
    "./package.json": "./package.json",
  },
  files: ["index.cjs", "index.mjs", "browser.mjs", "vesmark-core.cjs", "vesmark-core.mjs", "index.d.ts", "index.d.cts",
          "vesmark.schema.json", "README.md", "LICENSE"],
  engines: { node: ">=20" },
  sideEffects: false,
}, null, 2) + "\n");
fs.copyFileSync(path.join(root, "docs", "vesmark.schema.json"), path.join(out, "vesmark.schema.json"));
fs.copyFileSync(path.join(here, "README.md"), path.join(out, "README.md"));
fs.copyFileSync(path.join(root, "LICENSE"), path.join(out, "LICENSE"));
