import type { Match, MatchMode, MatchPlayer } from "@quillmere/common/records";
import { CHAMPIONS, FILLER_ALLIES, FILLER_ENEMIES } from "./catalogue.ts";
import type { PlayerRow } from "./data/users.ts";
import { newId } from "./secrets.ts";

/**
 * Makes up a match for a player, their party mates on their team and filler players for the rest: there is no
 * game server to play one. `random` answers numbers in [0, 1).
 */
export function simulateMatch(
  random: () => number,
  date: string,
  me: PlayerRow,
  ownedChampionIds: string[],
  mates: PlayerRow[],
  mode: MatchMode,
): Match {
  const between = (low: number, high: number) => low + Math.floor(random() * (high - low + 1));

  function simulatedPlayer(player: PlayerRow, championId: string, won: boolean): MatchPlayer {
    const kda = { kills: between(0, won ? 12 : 8), deaths: between(0, won ? 6 : 10), assists: between(0, 15) };
    const stats = {
      damageDealt: between(6000, 26000),
      damageTaken: between(6000, 22000),
      healingDone: championId === "ch_ivywarden" ? between(2000, 10000) : 0,
      wallsBuilt: between(0, 18),
      objectivesSecured: between(0, 4),
      goldEarned: between(150, 350),
    };
    return { userId: player.id, username: player.username, iconId: player.icon_id, championId, kda, stats };
  }
  const filler = (name: string): PlayerRow => ({
    id: `bot_${name.toLowerCase()}`,
    username: name,
    icon_id: "pi_lozenge",
  });

  const won = random() < 0.5;
  const championId = ownedChampionIds[between(0, ownedChampionIds.length - 1)] ?? CHAMPIONS[0]!.id;
  const anyChampion = () => CHAMPIONS[between(0, CHAMPIONS.length - 1)]!.id;
  const self = { ...simulatedPlayer(me, championId, won), isMe: true };
  const allies = [
    ...mates.map((mate) => simulatedPlayer(mate, anyChampion(), won)),
    ...FILLER_ALLIES.map((name) => simulatedPlayer(filler(name), anyChampion(), won)),
  ].slice(0, 2);
  const enemies = FILLER_ENEMIES.map((name) => simulatedPlayer(filler(name), anyChampion(), !won));
  return {
    id: newId("mt"),
    date,
    outcome: won ? "win" : "loss",
    mode,
    durationSec: between(900, 1800),
    championId,
    kda: self.kda,
    lpChange: mode === "ranked" ? (won ? between(15, 22) : -between(10, 16)) : 0,
    xpEarned: won ? between(200, 260) : between(100, 160),
    goldEarned: self.stats.goldEarned,
    blueTeam: [self, ...allies],
    redTeam: enemies,
  };
}
