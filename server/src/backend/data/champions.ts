import type { Champion } from "@quillmere/common/records";
import { CHAMPIONS } from "../catalogue.ts";
import type { Db } from "../db.ts";
import { masteryLevel } from "../progression.ts";

export async function ownedChampionIds(db: Db, userId: string): Promise<string[]> {
  const rows = await db.all<{ champion_id: string }>("SELECT champion_id FROM owned_champions WHERE user_id = ?", [
    userId,
  ]);
  return rows.map((row) => row.champion_id);
}

/** Champions as one player sees them: owned ones with their mastery. */
export async function championsFor(db: Db, userId: string | null): Promise<Champion[]> {
  const rows = userId
    ? await db.all<{ champion_id: string; mastery_xp: number }>(
        "SELECT champion_id, mastery_xp FROM owned_champions WHERE user_id = ?",
        [userId],
      )
    : [];
  const owned = new Map(rows.map((row) => [row.champion_id, row.mastery_xp]));
  return CHAMPIONS.map((champion) => {
    const masteryXp = owned.get(champion.id);
    return {
      ...champion,
      owned: masteryXp !== undefined,
      masteryLevel: masteryXp === undefined ? 0 : masteryLevel(masteryXp),
      masteryXp: masteryXp ?? 0,
    };
  });
}

export async function addMastery(tx: Db, userId: string, championId: string, xp: number) {
  await tx.run("UPDATE owned_champions SET mastery_xp = mastery_xp + ? WHERE user_id = ? AND champion_id = ?", [
    xp,
    userId,
    championId,
  ]);
}
