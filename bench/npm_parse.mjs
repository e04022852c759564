// The npm package's parse() of each file, best of `repeat`, in one Node process
// (the core made once, as a service keeps it).
//   node npm_parse.mjs PACKAGE_DIR REPEAT FILE...   prints {file: ms} as JSON
//   node --expose-gc npm_parse.mjs PACKAGE_DIR memory FILE
//     prints {actions, maxRssKiB, documentBytes}: the process's peak, and the
//     JavaScript heap that the parsed document holds
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [packageDir, repeat, ...files] = process.argv.slice(2);
const { parse } = createRequire(import.meta.url)(path.resolve(packageDir));

if (repeat === "memory") {
  const bytes = fs.readFileSync(files[0]);
  global.gc();
  const before = process.memoryUsage().heapUsed;
  const document = await parse(bytes, { name: files[0] });
  global.gc();
  const documentBytes = process.memoryUsage().heapUsed - before;
  process.stdout.write(JSON.stringify({ actions: document.actions.length, maxRssKiB: process.resourceUsage().maxRSS,
                                        documentBytes }));
} else {
  const times = {};
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    let best = Infinity;
    for (let i = 0; i < Number(repeat); ++i) {
      const started = process.hrtime.bigint();
      await parse(bytes, { name: file }).catch((error) => {
        if (error.name !== "ReplayError") throw error;
      });
      best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e6);
    }
    times[file] = best;
  }
  process.stdout.write(JSON.stringify(times));
}
