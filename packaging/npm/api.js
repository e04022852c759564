// parse() and ReplayError over the core (createVesmarkCore, in scope where the
// package's entry points include this text). The core is made on the first
// parse and kept: it reads one replay at a time, each call on its own.

/** A file that is no replay to show; message: the text vesmark-cli writes of it. */
class ReplayError extends Error {
  constructor(message, failure, diagnostics) {
    super(message);
    this.name = "ReplayError";
    this.failure = failure;
    this.diagnostics = diagnostics;
  }
}

let made = null;

function core() {
  if (made === null) {
    made = createVesmarkCore({ print() {}, printErr() {} });
    made.catch(() => { made = null; });
  }
  return made;
}

// A Uint8Array of the bytes, whatever view of them was handed over.
function bytesOf(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError("parse: the bytes of a replay are a Uint8Array, an ArrayBuffer, a typed array or a Blob");
}

async function parse(bytes, options) {
  options = options == null ? {} : options;
  if (typeof options !== "object") throw new TypeError("parse: options are an object");
  let name = options.name;
  if (typeof Blob !== "undefined" && bytes instanceof Blob) {
    if (name === undefined && typeof bytes.name === "string") name = bytes.name;
    bytes = new Uint8Array(await bytes.arrayBuffer());
  }
  if (name === undefined) name = "replay.w3g";
  if (typeof name !== "string") throw new TypeError("parse: options.name is a string");
  const read = (await core()).read(name, bytesOf(bytes), "json",
                                   { summary: Boolean(options.summary), lenient: Boolean(options.lenient) });
  if (read.diagnostics && typeof options.onDiagnostics === "function") options.onDiagnostics(read.diagnostics);
  if (read.error !== undefined) throw new ReplayError(read.error, read.failure, read.diagnostics);
  return JSON.parse(read.document);
}
