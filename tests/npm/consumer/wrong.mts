// Uses that the declarations refuse, each with its error's code in the line's comment.
import { parse } from "vesmark";

const game = await parse(new Uint8Array(0));
export const a = game.players[0].nmae; // TS2339
export const b: string = game.durationMs; // TS2322
export const c = game.winner.team; // TS18047
export const d = await parse("game.w3g"); // TS2345
export const e = await parse(new Uint8Array(0), { summery: true }); // TS2561
export const f: "win" | "loss" = game.players[0].result ?? "win"; // TS2322
