// Draws a replay's page: the --html page from its two data elements, the browser
// page (which has none) from what its core hands it. Every text of the replay goes
// into the page through textContent or an attribute of numbers, never as markup.
"use strict";
function drawReplayPage(game, rows, host) {
  const started = performance.now();
  const SVG = "http://www.w3.org/2000/svg";
  // What the page's data tells beside the document: the result line, the
  // observers and the players' colours (the core's own table).
  const extra = game.page && typeof game.page === "object" ? game.page : {};
  const COLOURS = Array.isArray(extra.colours) ? extra.colours : [];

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
  const observerIds = new Set(Array.isArray(extra.observers) ? extra.observers
    : players.filter((p) => p.race === "Observer").map((p) => p.id));
  const observer = (p) => observerIds.has(p.id);
  // An observer has no colour of his own.
  function colourOf(id) {
    const p = byId.get(id);
    if (!p || observer(p)) return null;
    return p.colour < COLOURS.length ? COLOURS[p.colour] : "#888888";
  }
  function playerLabel(id, name) {
    const span = el("span", "name");
    const colour = colourOf(id);
    if (colour) span.appendChild(el("span", "swatch")).style.background = colour;
    span.appendChild(document.createTextNode(name));
    return span;
  }
  // A custom map's objects are its own: the game's tables name none of them.
  const customMap = !!(game.format && game.format.customMap);
  const mapNote = (s) => {
    if (customMap) s.appendChild(el("p", "note map-note", "A custom map: its own units, buildings and heroes, by their ids."));
  };
  // The teams of the players who play, by team number; the observers apart.
  const teams = [];
  for (const p of players) {
    if (observer(p)) continue;
    let t = teams.find((x) => x.team === p.team);
    if (!t) teams.push(t = { team: p.team, players: [] });
    t.players.push(p);
  }
  teams.sort((a, b) => a.team - b.team);
  const observers = players.filter(observer);
  // The one APM: counted actions per minute he was in the game.
  const apmOf = (p) => (p.apmPresent !== undefined ? p.apmPresent : p.apm);

  const page = host.appendChild(el("main"));
  document.title = game.title + " \u2013 Vesmark";
  page.appendChild(el("h1", "", game.title));
  // The links to the sections, filled in once they are drawn (an empty one has none).
  const nav = page.appendChild(el("nav", "sections"));
  nav.id = "sections";
  // A lenient read of a damaged file: what is shown may not be the whole game.
  if (game.damage) page.appendChild(el("p", "warning", "Warning: " + game.damage.text + "; shown as far as it reads"));

  // ---- who won and who played whom ----
  {
    const s = section("result", "Result");
    const line = s.appendChild(el("p", "result-line", extra.resultLine || ""));
    line.id = "result-line";
    s.appendChild(el("p", "sub", [game.map || "(no map)", game.duration, game.gameTypeName].join(" \u00b7 ")));
  }

  // ---- the players ----
  const hasStory = players.some((p) => p.counted !== undefined);
  {
    const s = section("players", "Players");
    const hasResult = players.some((p) => p.result !== undefined);
    const hasLeft = players.some((p) => typeof p.leftMs === "number");
    const hasSpot = players.some((p) => typeof p.startSpot === "number");
    const hasLeave = players.some((p) => p.leave !== undefined);
    const heads = ["Player", "Race"], numeric = [false, false];
    if (hasSpot) { heads.push("Spot"); numeric.push(true); }
    if (hasResult) { heads.push("Result"); numeric.push(false); }
    if (hasLeave) { heads.push("Leave"); numeric.push(false); }
    if (hasLeft) { heads.push("Left"); numeric.push(true); }
    heads.push("Actions", "APM");
    numeric.push(true, true);
    const t = s.appendChild(el("div", "scroll-x")).appendChild(table(heads, numeric));
    t.id = "player-table";
    const body = t.tBodies[0];
    for (const team of teams) {
      const th = body.appendChild(el("tr", "team")).appendChild(el("th", "", "Team " + (team.team + 1)));
      th.colSpan = heads.length;
      for (const p of team.players) {
        const tr = body.appendChild(el("tr"));
        tr.appendChild(el("td")).appendChild(playerLabel(p.id, p.name));
        // The race text holds a Random pick's played race already.
        cell(tr, p.race);
        // The slot the lobby gave him, counted from 1 as the lobby shows it.
        if (hasSpot) cell(tr, typeof p.startSpot === "number" ? p.startSpot + 1 : "", "num");
        const result = p.result || "";
        if (hasResult) cell(tr, result, result);
        // How he left, beside the result; never the leave record's win or loss words.
        if (hasLeave) cell(tr, p.leave ? p.leave.how : "");
        if (hasLeft) cell(tr, typeof p.leftMs === "number" ? clock(p.leftMs) : "", "num");
        cell(tr, hasStory ? p.counted : p.actions, "num");
        cell(tr, apmOf(p), "num");
      }
    }
    if (observers.length > 0) {
      const line = s.appendChild(el("p", "observers", "Observers: "));
      line.id = "observers";
      line.appendChild(document.createTextNode(observers.map((p) => p.name).join(", ")));
    }
    s.appendChild(el("p", "note", hasStory
      ? "Actions: the commands each player gave; APM: those per minute he was in the game."
      : "Actions and APM of the recorded entries."));
  }

  // ---- APM over time: one polyline per player, a point per minute ----
  {
    const durationMs = game.durationMs || 0;
    const minutes = Math.max(1, Math.ceil(durationMs / 60000));
    // A minute's counted actions per minute, at its middle; a partial last minute
    // (his leave or the game's end) scaled to a full one, one of less than ten
    // seconds left out, as the Game details window draws it.
    const pointsOf = (p) => {
      const end = typeof p.leftMs === "number" && p.leftMs < durationMs ? p.leftMs : durationMs;
      const points = [];
      p.apmTimeline.forEach((v, i) => {
        const start = i * 60000;
        if (start >= end) return;
        const length = Math.min(60000, end - start);
        if (length < 10000) return;
        points.push([(start + length / 2) / 60000, Math.round(v * 60000 / length)]);
      });
      return points;
    };
    const lines = [];
    for (const p of players) {
      if (observer(p) || !(hasStory ? p.counted > 0 : p.actions > 0) || !Array.isArray(p.apmTimeline)) continue;
      const points = pointsOf(p);
      if (points.length > 0) lines.push({ player: p, points });
    }
    const s = section("apm", "APM over time");
    if (lines.length === 0) s.classList.add("empty");
    const span = Math.max(minutes, ...lines.map((l) => l.player.apmTimeline.length));
    let top = 10;
    for (const l of lines) for (const [, v] of l.points) top = Math.max(top, v);
    const niceStep = (range, count) => {
      const raw = range / count, power = Math.pow(10, Math.floor(Math.log10(raw)));
      for (const f of [1, 2, 5, 10]) if (f * power >= raw) return f * power;
      return 10 * power;
    };
    const yStep = niceStep(top, 5), yTop = Math.ceil(top / yStep) * yStep;
    // Drawn about as wide as it is shown, so that its text keeps its size on a
    // narrow screen.
    const W = Math.round(Math.max(300, Math.min(1000, (window.innerWidth || 1000) - 100)));
    const H = Math.round(W * 0.32) + 60, L = 46, R = 12, T = 12, B = 40;
    const xStep = Math.max(1, niceStep(span, Math.max(4, Math.floor(W / 80))));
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
    const yName = chart.appendChild(svg("text", { x: 12, y: (T + H - B) / 2, "text-anchor": "middle",
      transform: "rotate(-90 12 " + (T + H - B) / 2 + ")" }));
    yName.textContent = "APM";
    // One line style per team; each line on a light outline, so that a dark
    // colour reads on the dark background.
    const DASHES = ["", "9 5", "2 4", "12 4 2 4", "16 6 6 6", "4 8"];
    const teamIndex = new Map(teams.map((t, i) => [t.team, i]));
    const dashOf = (p) => DASHES[(teamIndex.get(p.team) || 0) % DASHES.length];
    const legend = el("div", "legend");
    legend.id = "apm-legend";
    const legendTeams = new Map();
    // By team, in the teams' order.
    lines.sort((a, b) => (teamIndex.get(a.player.team) || 0) - (teamIndex.get(b.player.team) || 0));
    for (const l of lines) {
      const points = l.points.map(([m, v]) => x(m).toFixed(1) + "," + y(Math.min(v, yTop)).toFixed(1)).join(" ");
      const dash = dashOf(l.player);
      const outline = chart.appendChild(svg("polyline", { class: "outline", points }));
      if (dash) outline.setAttribute("stroke-dasharray", dash);
      const line = chart.appendChild(svg("polyline", { points, stroke: colourOf(l.player.id) }));
      if (dash) line.setAttribute("stroke-dasharray", dash);
      line.setAttribute("data-player", String(l.player.id));
      line.appendChild(svg("title", {})).textContent = l.player.name;
      let group = legendTeams.get(l.player.team);
      if (!group) {
        group = legend.appendChild(el("div", "legend-team"));
        const sample = group.appendChild(svg("svg", { class: "dash", viewBox: "0 0 36 10", width: 36, height: 10 }));
        const stroke = sample.appendChild(svg("line", { x1: 0, x2: 36, y1: 5, y2: 5 }));
        if (dash) stroke.setAttribute("stroke-dasharray", dash);
        group.appendChild(el("span", "team-name", "Team " + (l.player.team + 1)));
        legendTeams.set(l.player.team, group);
      }
      const entry = group.appendChild(playerLabel(l.player.id, l.player.name));
      entry.appendChild(document.createTextNode(" (" + apmOf(l.player) + ")"));
    }
    s.appendChild(chart);
    s.appendChild(legend);
    s.appendChild(el("p", "note", "Counted actions per minute of game time; a partial last minute scaled to a full one. " +
      "Beside each name his APM over the time he was in the game."));
  }

  // ---- build orders: a row per minute, a column per player ----
  {
    const s = section("builds", "Build orders");
    mapNote(s);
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
    mapNote(s);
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

  // ---- chat, in a box of its own height, by player and channel ----
  {
    const s = section("chat", "Chat");
    const lines = [];
    for (const c of Array.isArray(game.lobbyChat) ? game.lobbyChat : []) lines.push([c, true]);
    for (const c of Array.isArray(game.chat) ? game.chat : []) lines.push([c, false]);
    if (lines.length === 0) s.classList.add("empty");
    const senderOf = (c) => (c.player !== undefined ? c.player : byId.has(c.playerId) ? byId.get(c.playerId).name : "");
    // A private message by the person it goes to: the player in that slot.
    const toOf = (c) => {
      if (c.channel !== "private" || c.to === undefined) return c.channel || "";
      const p = players.find((q) => q.startSpot === c.to);
      return p ? "to " + p.name : "slot " + (c.to + 1);
    };
    const filters = s.appendChild(el("div", "filters"));
    const choose = (label, options) => {
      const l = filters.appendChild(el("label", "", label + " "));
      const select = l.appendChild(el("select"));
      for (const [value, text] of options) select.appendChild(el("option", "", text)).value = String(value);
      return select;
    };
    const senders = [...new Set(lines.map(([c]) => c.playerId))];
    const playerSelect = choose("Player", [["", "all players"], ...senders.map((id) => [id, byId.has(id) ? byId.get(id).name : "player " + id])]);
    playerSelect.id = "chat-player";
    const channels = [...new Set(lines.map(([c, lobby]) => (lobby ? "lobby" : c.channel || "")))];
    const channelSelect = choose("Channel", [["", "all channels"], ...channels.map((c) => [c, c])]);
    channelSelect.id = "chat-channel";
    const shown = filters.appendChild(el("span", "note"));
    const box = s.appendChild(el("div", "chat-box"));
    box.id = "chat-box";
    const t = box.appendChild(table(["Time", "Player", "To", "Message"], [true]));
    t.classList.add("chat");
    const body = t.tBodies[0];
    const rowsOf = [];
    for (const [c, lobby] of lines) {
      const tr = body.appendChild(el("tr"));
      cell(tr, lobby ? "lobby" : clock(c.timeMs), "num");
      tr.appendChild(el("td")).appendChild(playerLabel(c.playerId, senderOf(c)));
      cell(tr, toOf(c));
      cell(tr, c.text, "text");
      rowsOf.push([tr, String(c.playerId), lobby ? "lobby" : c.channel || ""]);
    }
    const refilter = () => {
      let count = 0;
      for (const [tr, id, channel] of rowsOf) {
        const keep = (!playerSelect.value || playerSelect.value === id) && (!channelSelect.value || channelSelect.value === channel);
        tr.hidden = !keep;
        if (keep) ++count;
      }
      shown.textContent = count + " of " + rowsOf.length + " messages";
    };
    playerSelect.addEventListener("change", refilter);
    channelSelect.addEventListener("change", refilter);
    refilter();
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
    playerSelect.id = "action-player";
    kindSelect.id = "action-kind";
    // The commands the players gave, on by default: the records the game writes
    // for them (trigger and cache syncs, selections it makes) one click away.
    const command = Array.isArray(rows.c) ? rows.c : null;
    const commandKinds = new Set();
    for (let i = 0; i < rows.n; ++i) if (!command || command[i]) commandKinds.add(rows.a[i]);
    const commandsLabel = filters.appendChild(el("label", "check"));
    const commandsOnly = commandsLabel.appendChild(el("input"));
    commandsOnly.type = "checkbox";
    commandsOnly.id = "commands-only";
    commandsOnly.checked = true;
    commandsLabel.appendChild(document.createTextNode(" player commands only"));
    // Jump to a game time: m:ss or h:mm:ss.
    const jump = filters.appendChild(el("label", "", "Go to "));
    const jumpTo = jump.appendChild(el("input"));
    jumpTo.id = "jump-to";
    jumpTo.type = "text";
    jumpTo.size = 8;
    jumpTo.placeholder = "m:ss";
    const jumpGo = filters.appendChild(el("button", "", "Go"));
    jumpGo.type = "button";
    jumpGo.id = "jump-go";
    const shown = filters.appendChild(el("span", "note"));
    shown.id = "actions-shown";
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
      const commands = commandsOnly.checked && command !== null;
      const keep = [];
      for (let i = 0; i < rows.n; ++i)
        if ((player < 0 || rows.p[i] === player) && (kind < 0 || rows.a[i] === kind) && (!commands || command[i])) keep.push(i);
      picked = Uint32Array.from(keep);
      space.style.height = picked.length * ROW + "px";
      shown.textContent = picked.length + " of " + rows.n + " actions";
      if (top !== 0) view.scrollTop = top = 0;
      drawn = -1;
      draw();
    };
    playerSelect.addEventListener("change", refilter);
    kindSelect.addEventListener("change", () => {
      // A kind that holds no command is shown at once.
      if (Number(kindSelect.value) >= 0 && !commandKinds.has(Number(kindSelect.value))) commandsOnly.checked = false;
      refilter();
    });
    commandsOnly.addEventListener("change", refilter);
    const goTo = () => {
      const m = /^\s*(?:(\d+):)?(\d{1,2}):(\d{2})\s*$/.exec(jumpTo.value);
      if (!m || Number(m[3]) > 59 || (m[1] !== undefined && Number(m[2]) > 59)) {
        jumpTo.setCustomValidity("m:ss or h:mm:ss");
        jumpTo.reportValidity();
        return;
      }
      jumpTo.setCustomValidity("");
      const ms = ((Number(m[1] || 0) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000;
      let low = 0, high = picked.length;
      while (low < high) {
        const mid = (low + high) >> 1;
        if (rows.t[picked[mid]] < ms) low = mid + 1; else high = mid;
      }
      view.scrollTop = top = low * ROW;
      view.setAttribute("data-first", String(low));
      drawn = -1;
      draw();
    };
    jumpGo.addEventListener("click", goTo);
    jumpTo.addEventListener("keydown", (e) => { if (e.key === "Enter") goTo(); });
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

  // The links, to the sections that show something, in their order.
  for (const s of page.querySelectorAll("section")) {
    if (s.classList.contains("empty")) continue;
    const a = nav.appendChild(el("a", "", s.querySelector("h2").textContent));
    a.href = "#" + s.id;
  }

  document.body.setAttribute("data-drawn-ms", String(Math.round(performance.now() - started)));
  document.body.setAttribute("data-ready", "yes");
}
if (document.getElementById("game"))
  drawReplayPage(JSON.parse(document.getElementById("game").textContent),
                 JSON.parse(document.getElementById("rows").textContent), document.body);
