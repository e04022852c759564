// What the package's tests read: the environment, the real replays, and the
// CLI tests' damaged copies of random.w3g (a 1.26 file: 68-byte header, 8-byte
// block headers), made here so that each test shows its own bytes.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

export function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(name + " is not set (see the head of the test)");
  return value;
}

let replays;
// The real replays under VESMARK_REPLAYS, relative to it, in order.
export function realReplays() {
  if (replays) return replays;
  const folder = process.env.VESMARK_REPLAYS;
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const at = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(at);
      else if (/\.(w3g|nwg)$/i.test(entry.name)) files.push(path.relative(folder, at));
    }
  };
  if (folder && fs.existsSync(folder)) walk(folder);
  else console.log("# no real replays (VESMARK_REPLAYS): only the fixtures are read");
  return (replays = { folder, files });
}

// The block checksum's fold of a CRC-32 into 16 bits.
const fold = (bytes) => { const crc = zlib.crc32(bytes); return (crc ^ (crc >>> 16)) & 0xffff; };

// {name: {bytes, error}}: one thing wrong in each copy, and what --json says of it.
export function damagedCopies(whole) {
  const first = 0x44;
  const copy = () => Buffer.from(whole);
  const header = copy();
  header[0x40] ^= 0x01; // the stored CRC itself: nothing else changes
  const data = copy();
  data[first + 6] ^= 0x01; // the block's stored data checksum
  const inflate = copy();
  inflate[first + 8 + 3] ^= 0x10; // a byte of the block's stream, its checksums made right again
  const size = inflate.readUInt16LE(first);
  inflate.writeUInt32LE(0, first + 4);
  inflate.writeUInt16LE(fold(inflate.subarray(first, first + 8)), first + 4);
  inflate.writeUInt16LE(fold(inflate.subarray(first + 8, first + 8 + size)), first + 6);
  const signature = copy();
  signature[3] ^= 0x01;
  return {
    "damaged-header.w3g": { bytes: header, error: "damaged: the header fails its checksum" },
    "damaged-block.w3g": { bytes: data, error: "damaged: block 1 of 1 fails its checksum" },
    "damaged-stream.w3g": { bytes: inflate, error: "damaged: block 1 of 1 is corrupted" },
    "no-signature.w3g": { bytes: signature, error: "not a replay file" },
    "text.w3g": { bytes: Buffer.from("Not a replay, but text of some length.\n".repeat(4)), error: "not a replay file" },
  };
}

// The CLI tests' bad inputs that are bytes (a folder, a FIFO or a locked file is
// no bytes to hand over), with what vesmark-cli says of each.
export function badInputs(folder) {
  const whole = fs.readFileSync(path.join(folder, "random.w3g"));
  return {
    "cut.w3g": { bytes: whole.subarray(0, whole.length - 10), error: "cut short" },
    "short.w3g": { bytes: whole.subarray(0, 40), error: "cut short" },
    "zero.w3g": { bytes: Buffer.alloc(0), error: "empty file" },
    "corrupted.w3g": { bytes: fs.readFileSync(path.join(folder, "corrupted.w3g")), error: "This replay is corrupted" },
    ...damagedCopies(whole),
  };
}

// The CLI's fixtures written into a fresh `folder`; a name that is no UTF-8 (no
// name a script can hand over) is given the name of its length.
export function makeFixtures(make, folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  execFileSync(make, [folder]);
  for (const name of fs.readdirSync(folder, { encoding: "buffer" }))
    if (Buffer.from(name.toString("utf8"), "utf8").compare(name) !== 0)
      fs.renameSync(Buffer.concat([Buffer.from(folder + "/"), name]), path.join(folder, "not-utf8-" + name.length + ".w3g"));
  return fs.readdirSync(folder).filter((n) => fs.statSync(path.join(folder, n)).isFile()).sort();
}
