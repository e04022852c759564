// What a TypeScript program of an ES module writes with the package.
import vesmark, { parse, ReplayError, type Game, type Player, type ParseOptions } from "vesmark";

export async function players(bytes: Uint8Array): Promise<string[]> {
  const options: ParseOptions = { name: "game.w3g", summary: true, onDiagnostics: (text) => text.length };
  const game: Game = await parse(bytes, options);
  const winner: number | null | undefined = game.winner?.team;  // null: wins told on two teams
  const first: Player | undefined = game.players[0];
  const left: number | null | undefined = first?.leftMs;
  const parts = (game.actions ?? []).flatMap((action) => action.parts ?? []).map((part) => part.target);
  const block: number | null | undefined = game.damage?.block;
  const chat: ("all" | "allies" | "observers" | "private")[] = game.chat.map((message) => message.channel);
  const statistics: number | string | undefined = game.mmd.values["1"]?.["kills"];
  void [winner, left, parts, block, chat, statistics, vesmark.version];
  return game.players.map((player) => player.name + " " + player.apm.toFixed(0));
}

export async function failure(bytes: ArrayBuffer): Promise<string> {
  try {
    await parse(bytes);
    return "";
  } catch (error) {
    return error instanceof ReplayError ? error.failure + error.message : "other";
  }
}
