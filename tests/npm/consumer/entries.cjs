// The package by its name from a CommonJS script alone.
const fs = require("node:fs");
const { parse, ReplayError, version } = require("vesmark");

parse(fs.readFileSync(process.argv[2]), { name: "a.w3g", summary: true }).then(async (game) => {
  let error;
  await parse(new Uint8Array(0), { name: "b.w3g" }).catch((thrown) => (error = thrown));
  console.log(JSON.stringify({ version, actions: "actions" in game, players: game.players.length,
                               error: error instanceof ReplayError && [error.name, error.message] }));
});
