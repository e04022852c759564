// The core's one call for JavaScript, on the module that createVesmarkCore()
// resolves to: core.read(name, bytes, view) with the bytes of one replay (a
// Uint8Array) and view "json" (the document of vesmark-cli --json) or "page"
// (the game and the rows that the replay's page draws), and options
// {summary, lenient} as vesmark-cli's --summary and --lenient. It returns
// {document, diagnostics} or, for a file that is no replay to show,
// {error: "NAME: what the CLI says", failure, diagnostics}, the name escaped
// as the CLI escapes a path.
Module["read"] = function (name, bytes, view, options) {
  const nameSize = lengthBytesUTF8(name) + 1;
  const namePointer = _malloc(nameSize);
  const data = _malloc(Math.max(1, bytes.length));
  try {
    if (!namePointer || !data) throw new Error("no memory for the file");
    stringToUTF8(name, namePointer, nameSize);
    HEAPU8.set(bytes, data);
    const loaded = _vesmark_read(namePointer, data, bytes.length, view === "page" ? 1 : 0,
                                 (options && options.summary ? 1 : 0) | (options && options.lenient ? 2 : 0));
    const text = handedText(_vesmark_text(), _vesmark_text_size(), _vesmark_text_ascii());
    const diagnostics = UTF8ToString(_vesmark_diagnostics());
    if (loaded) return { document: text, diagnostics };
    return { error: UTF8ToString(_vesmark_shown_name()) + ": " + text, failure: text, diagnostics };
  } finally {
    _free(namePointer);
    _free(data);
    _vesmark_release();
  }
};

// The text the core handed back, as a string. ASCII alone is taken as Latin-1,
// whose one-byte strings JSON.parse reads faster; in Node through a Buffer over
// the heap, a plain copy, where TextDecoder's Latin-1 (windows-1252, byte by
// byte) takes ten times as long.
function handedText(at, size, ascii) {
  if (ENVIRONMENT_IS_NODE && typeof Buffer === "function") return Buffer.from(HEAPU8.buffer, at, size).toString(ascii ? "latin1" : "utf8");
  return new TextDecoder(ascii ? "latin1" : "utf-8").decode(HEAPU8.subarray(at, at + size));
}
