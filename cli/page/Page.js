// Draws a replay's page: the --html page from its two data elements, the browser
// page (which has none) from what its core hands it. Every text of the replay goes
// into the page through textContent or an attribute of numbers, never as markup.
"use strict";
function drawReplayPage(game, rows, host) {
  const started = performance.now();
  const SVG = "http://www.w3.org/2000/svg";
  // The players' colours in slot colour order (Reforged has 24), as the Game
  // details window draws them (ui/ApmChart.cpp).
  const COLOURS = [
    "#ff0303", "#0042ff", "#1ce6b9", "#540081", "#fffc01", "#fe8a0e", "#20c000", "#e55bb0",
    "#959697", "#7ebff1", "#106246", "#4e2a04", "#9b0000", "#0000c3", "#00eaff", "#be00fe",
    "#ebcd87", "#f8a48b", "#bfff80", "#dcb9eb", "#282828", "#ebf0ff", "#00781e", "#a46f33",
  ];

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function svg(tag, attributes) {
    const e = document.createElementNS(SVG, tag);
    for (const key in attributes) e.setAttribute(key, String(attributes[key]));
    return e;
  }
  function clock(ms) {
    const s = Math.floor(ms / 1000);
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
    const two = (n) => (n < 10 ? "0" : "") + n;
    return h > 0 ? h + ":" + two(m) + ":" + two(r) : m + ":" + two(r);
  }
  function section(id, title) {
    const s = el("section");
    s.id = id;
    s.appendChild(el("h2", "", title));
    page.appendChild(s);
    return s;
  }
  function table(headings, numeric) {
    const t = el("table");
    const head = t.appendChild(el("thead")).appendChild(el("tr"));
    headings.forEach((h, i) => head.appendChild(el("th", numeric && numeric[i] ? "num" : "", h)));
    t.appendChild(el("tbody"));
    return t;
  }
  function cell(row, text, className) {
    return row.appendChild(el("td", className || "", text));
  }

  const players = Array.isArray(game.players) ? game.players : [];
  const byId = new Map(players.map((p) => [p.id, p]));
  function colourOf(id) {
    const p = byId.get(id);
    return p && p.colour < COLOURS.length ? COLOURS[p.colour] : "#888888";
  }
  function playerLabel(id, name) {
    const span = el("span", "name");
    const swatch = span.appendChild(el("span", "swatch"));
    swatch.style.background = colourOf(id);
    span.appendChild(document.createTextNode(name));
    return span;
  }
  const observer = (p) => p.race === "Observer";

  const page = host.appendChild(el("main"));
  document.title = game.title + " \u2013 Vesmark";
  page.appendChild(el("h1", "", game.title));
  page.appendChild(el("p", "sub", [game.map || "(no map)", game.duration, game.gameTypeName].join(" \u00b7 ")));
  // A lenient read of a damaged file: what is shown may not be the whole game.
  if (game.damage) page.appendChild(el("p", "warning", "Warning: " + game.damage.text + "; shown as far as it reads"));

  // ---- the game's facts and settings ----
  {
    const s = section("facts", "Game");
    const dl = s.appendChild(el("dl", "facts"));
    const fact = (name, value) => {
      if (value === undefined || value === null || value === "") return;
      dl.appendChild(el("dt", "", name));
      dl.appendChild(el("dd", "", value));
    };
    fact("Map", game.map);
    fact("Map path", game.mapPath);
    fact("Duration", game.duration);
    fact("Game type", game.gameTypeName);
    if (game.teamShape) fact("Teams", game.teamShape + (game.vsComputer ? " against computers" : ""));
    fact("Matchup", game.matchup);
    fact("Platform", game.platform);
    if (typeof game.randomSeed === "number") fact("Random seed", String(game.randomSeed));
    fact("Map SHA-1", game.mapSha1);
    fact("Map checksum", game.mapChecksum);
    fact("Game id", game.gameId);
    if (game.format) {
      const f = game.format;
      let patch = "";
      if (f.patch <= 99) patch = "1." + String(f.patch).padStart(2, "0");
      else if (f.patch >= 10000 && f.patch <= 19999)
        patch = (Math.floor((f.patch - 10000) / 100) + 1) + "." + String(f.patch % 100).padStart(2, "0");
      fact("Version", [f.product, patch, "build " + f.build].filter(Boolean).join(" "));
      if (f.customMap !== undefined) fact("Custom map", f.customMap ? "yes" : "no");
    }
    if (game.winner !== undefined)
      fact("Winner", game.winner && game.winner.team !== null ? "Team " + (game.winner.team + 1) + " (by " + game.winner.rule + ")"
        : game.winner ? "not told (" + game.winner.rule + ")" : "not told");
    const settings = game.settings;
    if (settings && typeof settings === "object") {
      const labels = {
        speed: "Speed", visibility: "Visibility", observers: "Observers", teamsTogether: "Teams together",
        lockTeams: "Lock teams", sharedControl: "Shared control", randomRaces: "Random races",
        randomHero: "Random hero", host: "Host", saver: "Saved by",
      };
      for (const key in settings) {
        const v = settings[key];
        fact(labels[key] || key, typeof v === "boolean" ? (v ? "yes" : "no") : v);
      }
    }
  }

  // ---- the players ----
  const hasStory = players.some((p) => p.counted !== undefined);
  {
    const s = section("players", "Players");
    const hasResult = players.some((p) => p.result !== undefined);
    const hasLeft = players.some((p) => typeof p.leftMs === "number");
    const heads = ["Player", "Race", "Team"], numeric = [false, false, true];
    const hasSpot = players.some((p) => typeof p.startSpot === "number");
    if (hasSpot) { heads.push("Spot"); numeric.push(true); }
    const hasLeave = players.some((p) => p.leave !== undefined);
    if (hasResult) { heads.push("Result"); numeric.push(false); }
    if (hasLeave) { heads.push("Leave"); numeric.push(false); }
    heads.push("Actions", "APM");
    numeric.push(true, true);
    if (hasStory) { heads.push("Counted", "Counted APM"); numeric.push(true, true); }
    if (hasLeft) { heads.push("Left"); numeric.push(true); }
    const t = s.appendChild(el("div", "scroll-x")).appendChild(table(heads, numeric));
    const body = t.tBodies[0];
    for (const p of players) {
      const tr = body.appendChild(el("tr"));
      tr.appendChild(el("td")).appendChild(playerLabel(p.id, p.name));
      cell(tr, p.playedRace ? p.race + " (" + p.playedRace + ")" : p.race);
      cell(tr, observer(p) ? "" : p.team + 1, "num");
      // The slot the lobby gave him, counted from 1 as the lobby shows it.
      if (hasSpot) cell(tr, typeof p.startSpot === "number" ? p.startSpot + 1 : "", "num");
      // An observer neither wins nor loses.
      const result = observer(p) ? "" : p.result || "";
      if (hasResult) cell(tr, result, result);
      // How he left, beside the result; never the leave record's win or loss words.
      if (hasLeave) cell(tr, p.leave ? p.leave.how : "");
      cell(tr, p.actions, "num");
      cell(tr, p.apm, "num");
      if (hasStory) {
        cell(tr, p.counted !== undefined ? p.counted : "", "num");
        cell(tr, p.apmPresent !== undefined ? p.apmPresent : "", "num");
      }
      if (hasLeft) cell(tr, typeof p.leftMs === "number" ? clock(p.leftMs) : "", "num");
    }
  }

  // ---- APM over time: one polyline per player, a point per minute ----
  {
    const minutes = Math.max(1, Math.ceil((game.durationMs || 0) / 60000));
    // Every player who acted, by his counted actions.
    const lines = [];
    for (const p of players)
      if (!observer(p) && p.actions > 0 && Array.isArray(p.apmTimeline) && p.apmTimeline.length > 0)
        lines.push({ player: p, values: p.apmTimeline });
    const s = section("apm", "APM over time");
    if (lines.length === 0) s.classList.add("empty");
    const span = Math.max(minutes, ...lines.map((l) => l.values.length));
    let top = 10;
    for (const l of lines) for (const v of l.values) top = Math.max(top, v);
    const niceStep = (range, count) => {
      const raw = range / count, power = Math.pow(10, Math.floor(Math.log10(raw)));
      for (const f of [1, 2, 5, 10]) if (f * power >= raw) return f * power;
      return 10 * power;
    };
    const yStep = niceStep(top, 5), yTop = Math.ceil(top / yStep) * yStep;
    const xStep = Math.max(1, niceStep(span, 12));
    const W = 1000, H = 320, L = 52, R = 16, T = 12, B = 40;
    const x = (m) => L + (m / span) * (W - L - R);
    const y = (v) => H - B - (v / yTop) * (H - T - B);
    const chart = svg("svg", { id: "apm-chart", viewBox: "0 0 " + W + " " + H, role: "img" });
    for (let v = 0; v <= yTop + 1e-9; v += yStep) {
      chart.appendChild(svg("line", { class: "grid", x1: L, x2: W - R, y1: y(v), y2: y(v) }));
      const label = chart.appendChild(svg("text", { x: L - 6, y: y(v) + 4, "text-anchor": "end" }));
      label.textContent = String(Math.round(v));
    }
    for (let m = 0; m <= span; m += xStep) {
      chart.appendChild(svg("line", { class: "axis", x1: x(m), x2: x(m), y1: H - B, y2: H - B + 4 }));
      const label = chart.appendChild(svg("text", { x: x(m), y: H - B + 16, "text-anchor": "middle" }));
      label.textContent = String(m);
    }
    chart.appendChild(svg("line", { class: "axis", x1: L, x2: W - R, y1: H - B, y2: H - B }));
    chart.appendChild(svg("line", { class: "axis", x1: L, x2: L, y1: T, y2: H - B }));
    const xName = chart.appendChild(svg("text", { x: (L + W - R) / 2, y: H - 6, "text-anchor": "middle" }));
    xName.textContent = "minutes";
    const yName = chart.appendChild(svg("text", { x: 14, y: (T + H - B) / 2, "text-anchor": "middle",
      transform: "rotate(-90 14 " + (T + H - B) / 2 + ")" }));
    yName.textContent = "APM";
    const legend = el("div", "legend");
    legend.id = "apm-legend";
    const durationMin = (game.durationMs || 0) / 60000;
    for (const l of lines) {
      // A minute's point at its end; the last, partial minute at the game's end.
      const points = l.values.map((v, i) => {
        const at = durationMin > i ? Math.min(i + 1, durationMin) : i + 1;
        return x(at).toFixed(1) + "," + y(v).toFixed(1);
      });
      const line = chart.appendChild(svg("polyline", { points: points.join(" "), stroke: colourOf(l.player.id) }));
      line.setAttribute("data-player", String(l.player.id));
      line.appendChild(svg("title", {})).textContent = l.player.name;
      legend.appendChild(playerLabel(l.player.id, l.player.name));
    }
    s.appendChild(chart);
    s.appendChild(legend);
    s.appendChild(el("p", "note", "Counted actions in each minute of game time (the last minute partial)."))
  }

  // ---- build orders: a row per minute, a column per player ----
  {
    const s = section("builds", "Build orders");
    const lanes = players.filter((p) => Array.isArray(p.buildOrder) && p.buildOrder.length > 0);
    if (lanes.length === 0) s.classList.add("empty");
    else {
      const byMinute = new Map();
      lanes.forEach((p, lane) => {
        for (const step of p.buildOrder) {
          const m = Math.floor(step.timeMs / 60000);
          if (!byMinute.has(m)) byMinute.set(m, lanes.map(() => []));
          byMinute.get(m)[lane].push(step);
        }
      });
      const t = el("table", "timeline");
      const head = t.appendChild(el("thead")).appendChild(el("tr"));
      head.appendChild(el("th", "min", "min"));
      for (const p of lanes) head.appendChild(el("th")).appendChild(playerLabel(p.id, p.name));
      const body = t.appendChild(el("tbody"));
      for (const m of [...byMinute.keys()].sort((a, b) => a - b)) {
        const tr = body.appendChild(el("tr"));
        cell(tr, m, "min");
        for (const steps of byMinute.get(m)) {
          const td = tr.appendChild(el("td"));
          for (const step of steps) {
            const verb = step.verb || "";
            const d = td.appendChild(el("div", "step " + verb.replace(/[^a-z]/g, "")));
            d.appendChild(el("span", "t", clock(step.timeMs)));
            d.appendChild(document.createTextNode(step.objectName || step.object));
            d.title = (verb + " " + step.object).trim();
          }
        }
      }
      const key = s.appendChild(el("p", "note"));
      for (const verb of ["train", "build", "research"]) key.appendChild(el("span", "step " + verb, verb));
      s.appendChild(el("div", "scroll-x timeline-view")).appendChild(t);
    }
  }

  // ---- heroes and their skills ----
  {
    const s = section("heroes", "Heroes");
    const grid = s.appendChild(el("div", "heroes"));
    for (const p of players) {
      if (!Array.isArray(p.heroes)) continue;
      for (const h of p.heroes) {
        const card = grid.appendChild(el("div", "hero"));
        const title = card.appendChild(el("h3"));
        title.appendChild(playerLabel(p.id, p.name));
        title.appendChild(document.createTextNode(": " + (h.objectName || h.object) + " (" + clock(h.timeMs) + ")"));
        const list = card.appendChild(el("ol"));
        for (const k of h.skills || [])
          list.appendChild(el("li", "", clock(k.timeMs) + "  " + (k.objectName || k.object) +
            (k.level !== undefined ? " (level " + k.level + ")" : "")));
      }
    }
    if (grid.childElementCount === 0) s.classList.add("empty");
  }

  // ---- chat ----
  {
    const s = section("chat", "Chat");
    const lines = [];
    for (const c of Array.isArray(game.lobbyChat) ? game.lobbyChat : []) lines.push([c, true]);
    for (const c of Array.isArray(game.chat) ? game.chat : []) lines.push([c, false]);
    if (lines.length === 0) s.classList.add("empty");
    const t = s.appendChild(table(["Time", "Player", "To", "Message"], [true]));
    t.classList.add("chat");
    const body = t.tBodies[0];
    for (const [c, lobby] of lines) {
      const tr = body.appendChild(el("tr"));
      cell(tr, lobby ? "lobby" : clock(c.timeMs), "num");
      const sender = c.player !== undefined ? c.player : byId.has(c.playerId) ? byId.get(c.playerId).name : "";
      tr.appendChild(el("td")).appendChild(playerLabel(c.playerId, sender));
      cell(tr, c.channel === "private" && c.to !== undefined ? "slot " + (c.to + 1) : c.channel || "");
      cell(tr, c.text, "text");
    }
  }

  // ---- the map's own statistics (W3MMD) ----
  {
    const s = section("mmd", "Map statistics (W3MMD)");
    const mmd = game.mmd;
    const values = mmd && mmd.values ? mmd.values : {};
    const names = [];
    for (const id in values) for (const n in values[id]) if (!names.includes(n)) names.push(n);
    const flags = mmd && mmd.flags ? mmd.flags : {};
    if (names.length === 0 && Object.keys(flags).length === 0) s.classList.add("empty");
    else {
      const t = table(["Player", "Flag", ...names]);
      const body = t.tBodies[0];
      const ids = new Set([...Object.keys(values), ...Object.keys(flags)]);
      for (const id of ids) {
        const tr = body.appendChild(el("tr"));
        const p = byId.get(Number(id));
        tr.appendChild(el("td")).appendChild(playerLabel(Number(id), p ? p.name : "player " + id));
        cell(tr, flags[id] || "");
        for (const n of names) cell(tr, values[id] && values[id][n] !== undefined ? values[id][n] : "");
      }
      s.appendChild(el("div", "scroll-x")).appendChild(t);
    }
    if (mmd && Array.isArray(mmd.events) && mmd.events.length > 0)
      s.appendChild(el("p", "note", mmd.events.length + " events"));
  }

  // ---- every action, filtered, drawn as it scrolls ----
  {
    const s = section("actions", "Actions");
    const strings = rows.s;
    const filters = s.appendChild(el("div", "filters"));
    const choose = (label, options) => {
      const l = filters.appendChild(el("label", "", label + " "));
      const select = l.appendChild(el("select"));
      for (const [value, text] of options) {
        const o = select.appendChild(el("option", "", text));
        o.value = String(value);
      }
      return select;
    };
    const counts = (column) => {
      const c = new Map();
      for (let i = 0; i < rows.n; ++i) c.set(column[i], (c.get(column[i]) || 0) + 1);
      return c;
    };
    const playerCounts = counts(rows.p), kindCounts = counts(rows.a);
    const playerOptions = [...playerCounts.keys()].sort((a, b) => strings[a].localeCompare(strings[b]));
    const kindOptions = [...kindCounts.keys()].sort((a, b) => kindCounts.get(b) - kindCounts.get(a));
    const playerSelect = choose("Player", [[-1, "all players"], ...playerOptions.map((k) => [k, strings[k] + " (" + playerCounts.get(k) + ")"])]);
    const kindSelect = choose("Kind", [[-1, "all kinds"], ...kindOptions.map((k) => [k, strings[k] + " (" + kindCounts.get(k) + ")"])]);
    const shown = filters.appendChild(el("span", "note"));
    const head = s.appendChild(el("div", "rows-head"));
    for (const h of ["Time", "Player", "Action", "Parameters"]) head.appendChild(el("span", "", h));
    const view = s.appendChild(el("div", "rows-view"));
    view.id = "action-rows";
    const space = view.appendChild(el("div", "rows-space"));
    const body = space.appendChild(el("div", "rows-body"));
    const ROW = 22;
    let picked = new Uint32Array(0);
    let drawn = -1;
    // The first drawing reads no layout (the page is not laid out yet): the view
    // stands at its top and is 520 pixels high.
    let top = 0, height = 520;
    const draw = () => {
      const first = Math.max(0, Math.floor(top / ROW) - 10);
      const count = Math.ceil(height / ROW) + 20;
      if (first === drawn && body.childElementCount > 0) return;
      drawn = first;
      body.style.top = first * ROW + "px";
      body.textContent = "";
      for (let k = first; k < Math.min(picked.length, first + count); ++k) {
        const i = picked[k];
        const row = body.appendChild(el("div", "row"));
        row.appendChild(el("span", "t", clock(rows.t[i])));
        row.appendChild(el("span")).appendChild(playerLabel(rows.i[i], strings[rows.p[i]]));
        row.appendChild(el("span", "", strings[rows.a[i]]));
        const q = row.appendChild(el("span", "", strings[rows.q[i]]));
        q.title = strings[rows.q[i]];
      }
    };
    const refilter = () => {
      const player = Number(playerSelect.value), kind = Number(kindSelect.value);
      const keep = [];
      for (let i = 0; i < rows.n; ++i)
        if ((player < 0 || rows.p[i] === player) && (kind < 0 || rows.a[i] === kind)) keep.push(i);
      picked = Uint32Array.from(keep);
      space.style.height = picked.length * ROW + "px";
      shown.textContent = picked.length + " of " + rows.n + " actions";
      if (top !== 0) view.scrollTop = top = 0;
      drawn = -1;
      draw();
    };
    playerSelect.addEventListener("change", refilter);
    kindSelect.addEventListener("change", refilter);
    let pending = false;
    view.addEventListener("scroll", () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        top = view.scrollTop;
        height = view.clientHeight || height;
        draw();
      });
    });
    if (rows.n === 0) s.classList.add("empty");
    refilter();
  }

  document.body.setAttribute("data-drawn-ms", String(Math.round(performance.now() - started)));
  document.body.setAttribute("data-ready", "yes");
}
if (document.getElementById("game"))
  drawReplayPage(JSON.parse(document.getElementById("game").textContent),
                 JSON.parse(document.getElementById("actions").textContent), document.body);
