// The page that opens replays: files picked or dropped (one, many, a folder) are
// read by the core in a worker, listed, and each drawn as vesmark-cli --html draws
// it (drawReplayPage). Nothing leaves the machine: the page has no address to
// send to, and its policy would refuse one.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const list = $("opened"), shown = $("shown"), status = $("status");
  const games = [];  // {id, name, modified, game, rows (text until shown), error}
  let current = -1;
  let worker = null;
  let showNext = -1;  // the game to show when it arrives: the first of the last opening
  let pending = 0;
  let droppedAt = 0;

  function startWorker() {
    const code = $("vesmark-core").textContent + "\n" + $("vesmark-worker").textContent;
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const w = new Worker(url);
    URL.revokeObjectURL(url);
    w.addEventListener("message", (event) => arrived(event.data));
    w.addEventListener("error", (event) => {
      event.preventDefault();
      status.textContent = "The reader could not start: " + (event.message || "no WebAssembly here");
    });
    return w;
  }

  const two = (n) => (n < 10 ? "0" : "") + n;
  function when(ms) {
    const d = new Date(ms);
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " +
      two(d.getHours()) + ":" + two(d.getMinutes());
  }

  function open(files) {
    files = files.filter((f) => f && typeof f.name === "string");
    if (files.length === 0) return;
    if (worker === null) worker = startWorker();
    showNext = games.length;
    for (const file of files) {
      const id = games.length;
      // A folder's files by their path inside it; a picked file by its name.
      const name = file.webkitRelativePath || file.vesmarkPath || file.name;
      games.push({ id, name, modified: file.lastModified, game: null, rows: null, error: null });
      addEntry(games[id]);
      ++pending;
      if (file.unreadable) {
        arrived({ id, error: name + ": " + file.unreadable });
        continue;
      }
      file.arrayBuffer().then(
        (bytes) => worker.postMessage({ id, name, bytes }, [bytes]),
        (problem) => arrived({ id, error: name + ": cannot read: " + (problem && problem.message || problem) }));
    }
    tell();
  }

  function tell() {
    status.textContent = pending > 0 ? "Reading " + pending + (pending === 1 ? " file\u2026" : " files\u2026") : "";
    document.body.setAttribute("data-pending", String(pending));
  }

  function arrived(answer) {
    const g = games[answer.id];
    if (!g) return;
    --pending;
    if (answer.error !== undefined) {
      g.error = answer.error;
    } else {
      const cut = answer.document.indexOf("\n");
      try {
        g.game = JSON.parse(answer.document.slice(0, cut));
        g.rows = answer.document.slice(cut + 1);
      } catch (problem) {
        g.error = g.name + ": " + String(problem);
      }
    }
    g.parseMs = answer.ms;
    fillEntry(g);
    tell();
    if (answer.id === showNext) show(answer.id);
  }

  function addEntry(g) {
    const item = list.appendChild(document.createElement("li"));
    const button = item.appendChild(document.createElement("button"));
    button.type = "button";
    button.className = "game reading";
    button.setAttribute("data-game", String(g.id));
    button.addEventListener("click", () => show(g.id));
    g.button = button;
    fillEntry(g);
  }

  function line(parent, className, text) {
    const span = parent.appendChild(document.createElement("span"));
    span.className = className;
    span.textContent = text;
    return span;
  }

  function fillEntry(g) {
    const b = g.button;
    b.textContent = "";
    line(b, "file", g.name.split("/").pop());
    line(b, "when", g.modified ? when(g.modified) : "");
    if (g.error) {
      b.className = "game bad";
      line(b, "what", g.error.slice(g.name.length + 2));
    } else if (g.game) {
      const game = g.game;
      b.className = "game";
      const players = (game.players || []).filter((p) => p.race !== "Observer");
      line(b, "what", [game.map || "(no map)", game.duration].join(" \u00b7 "));
      line(b, "who", players.map((p) => p.name).join(", "));
      const winners = players.filter((p) => p.result === "win").map((p) => p.name);
      line(b, "result", game.winner === null || game.winner === undefined ? "result not told"
        : winners.length > 0 ? "won: " + winners.join(", ") : "team " + (game.winner.team + 1) + " won");
    } else {
      b.className = "game reading";
      line(b, "what", "reading\u2026");
    }
    if (g.id === current) b.classList.add("current");
  }

  function show(id) {
    const g = games[id];
    if (!g || (!g.game && !g.error)) return;
    if (current >= 0 && games[current].button) games[current].button.classList.remove("current");
    current = id;
    g.button.classList.add("current");
    shown.textContent = "";
    if (g.error) {
      const main = shown.appendChild(document.createElement("main"));
      line(main.appendChild(document.createElement("h1")), "", g.name);
      const p = main.appendChild(document.createElement("p"));
      p.id = "load-error";
      p.className = "load-error";
      p.textContent = g.error;
      document.title = g.name + " \u2013 Vesmark";
    } else {
      if (typeof g.rows === "string") g.rows = JSON.parse(g.rows);
      drawReplayPage(g.game, g.rows, shown);
    }
    document.body.setAttribute("data-shown", String(id));
    if (droppedAt > 0 && id === showNext) {
      document.body.setAttribute("data-drop-to-drawn-ms", String(Math.round(performance.now() - droppedAt)));
      droppedAt = 0;
    }
  }

  // ---- picking ----
  for (const input of [$("pick-files"), $("pick-folder")]) {
    input.addEventListener("change", () => {
      // Of a folder, the replays only; a file picked by itself is read whatever it is.
      const files = [...input.files];
      open(input === $("pick-folder") ? files.filter(isReplay) : files);
      input.value = "";
    });
  }
  function isReplay(file) {
    return /\.(w3g|nwg)$/i.test(file.name);
  }

  // ---- dropping: files, and folders walked to their replays ----
  function walk(entry, path, into) {
    return new Promise((resolve) => {
      if (entry.isFile) {
        entry.file((file) => {
          if (path !== null) {
            if (!isReplay(file)) return resolve();
            file.vesmarkPath = path + file.name;
          }
          into.push(file);
          resolve();
        }, (problem) => {
          into.push({ name: path + entry.name, unreadable: "cannot read: " + problem.name });
          resolve();
        });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        const inside = [];
        const more = () => reader.readEntries((entries) => {
          if (entries.length === 0) {
            inside.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
            const prefix = (path || "") + entry.name + "/";
            inside.reduce((done, e) => done.then(() => walk(e, prefix, into)), Promise.resolve()).then(resolve);
          } else {
            inside.push(...entries);
            more();
          }
        }, (problem) => {
          into.push({ name: (path || "") + entry.name, unreadable: "cannot read the folder: " + problem.name });
          resolve();
        });
        more();
      } else {
        resolve();
      }
    });
  }
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    droppedAt = performance.now();
    // The transfer holds its files only while the event runs: taken here, the
    // folders among them walked afterwards.
    const dropped = [...(event.dataTransfer.items || [])].filter((item) => item.kind === "file").map((item) => ({
      entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
      file: item.getAsFile(),
    }));
    if (dropped.length === 0) dropped.push(...[...event.dataTransfer.files].map((file) => ({ entry: null, file })));
    const files = [];
    dropped.reduce((done, d) => done.then(() => {
      if (d.entry && d.entry.isDirectory) return walk(d.entry, null, files);
      if (d.file) files.push(d.file);
    }), Promise.resolve()).then(() => open(files));
  });
})();
