// The page's worker, behind the core's own script in one blob: each message is a
// file to read ({id, name, bytes}); each answer its page data or its failure, so
// the page never waits on a parse.
"use strict";
let core = null;  // the promise of the core, made at the first file
self.addEventListener("message", async (event) => {
  const { id, name, bytes } = event.data;
  const started = performance.now();
  try {
    if (core === null) core = createVesmarkCore({ print: () => {}, printErr: () => {} });
    const read = (await core).read(name, new Uint8Array(bytes), "page");
    self.postMessage({ id, ms: performance.now() - started, ...read });
  } catch (problem) {
    // The core stopped (out of memory, say): a new one reads the next file.
    core = null;
    self.postMessage({ id, error: name + ": the reader stopped: " + String(problem && problem.message || problem) });
  }
});
