// The same from CommonJS.
import vesmark = require("vesmark");

export async function map(bytes: Uint8Array): Promise<string> {
  const game: vesmark.Game = await vesmark.parse(bytes, { lenient: true });
  return game.map + (game.format?.reading ?? "") + vesmark.version;
}
