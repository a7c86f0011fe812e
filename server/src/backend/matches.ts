import type {
  Match,
  MatchFinishResult,
  MatchHistoryPage,
  MatchMode,
  MatchPlayer,
  Rank,
  RankTier,
  User,
} from "@quillmere/common/records";
import {
  CHAMPIONS,
  DAILY_QUESTS,
  FILLER_ALLIES,
  FILLER_ENEMIES,
  MASTERY_THRESHOLDS,
  QUEUE_ESTIMATE_SEC,
} from "./catalogue.ts";
import type { Context } from "./context.ts";
import type { Db } from "./db.ts";
import { type Router, badRequest, forbidden, optionalFields } from "./http.ts";
import { currentPartyId, partyMemberIds } from "./party.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import { type UserRow, loadUser, requireUserRow, xpToNext } from "./users.ts";

const MODES = ["ranked", "normal", "custom"] as const;
const RANKED_MIN_LEVEL = 5;
const DODGE_LP_PENALTY = 5;
const TIERS: RankTier[] = ["bronze", "silver", "gold", "platinum", "diamond", "master"];
const HISTORY_DEFAULT_LIMIT = 20;
const HISTORY_MAX_LIMIT = 50;

/** Applies an LP change: 100 LP climbs a division, falling below 0 drops one; bronze IV is the floor. */
export function applyLp(rank: Rank, change: number): Rank {
  if (rank.tier === "unranked") return { tier: "bronze", division: 4, lp: Math.max(0, change) };
  let tierIndex = TIERS.indexOf(rank.tier);
  let division = rank.division;
  let lp = rank.lp + change;
  while (lp >= 100 && TIERS[tierIndex] !== "master") {
    lp -= 100;
    if (division > 1) division -= 1;
    else {
      tierIndex += 1;
      division = TIERS[tierIndex] === "master" ? 1 : 4;
    }
  }
  if (lp < 0) {
    const atFloor = tierIndex === 0 && division === 4;
    if (atFloor) lp = 0;
    else if (TIERS[tierIndex] === "master" || division === 4) {
      tierIndex -= 1;
      division = 1;
      lp = 75;
    } else {
      division += 1;
      lp = 75;
    }
  }
  return { tier: TIERS[tierIndex]!, division, lp };
}

/** Adds XP, levelling up as often as it suffices. */
export function applyXp(level: number, xp: number, earned: number): { level: number; xp: number } {
  let total = xp + earned;
  let current = level;
  while (total >= xpToNext(current)) {
    total -= xpToNext(current);
    current += 1;
  }
  return { level: current, xp: total };
}

function masteryLevel(masteryXp: number): number {
  return MASTERY_THRESHOLDS.filter((threshold) => masteryXp >= threshold).length - 1;
}

/** Quest progress from the player's matches of one day. */
export async function questProgress(db: Db, userId: string, day: string): Promise<Map<string, number>> {
  const rows = await db.all<{ record: string }>("SELECT record FROM matches WHERE user_id = ? AND day = ?", [userId, day]);
  const records = rows.map((row) => JSON.parse(row.record) as Match);
  const mine = (match: Match) => match.blueTeam.find((player) => player.isMe)!;
  const ranked = records.filter((match) => match.mode === "ranked");
  return new Map([
    ["dq_win3", ranked.filter((match) => match.outcome === "win").length],
    ["dq_walls25", ranked.reduce((sum, match) => sum + mine(match).stats.wallsBuilt, 0)],
    ["dq_kda", records.filter((match) => match.kda.deaths === 0).length],
  ]);
}

export function registerMatchRoutes(router: Router, ctx: Context) {
  const between = (low: number, high: number) => low + Math.floor(ctx.random() * (high - low + 1));

  function simulatedPlayer(userId: string, username: string, iconId: string, championId: string, won: boolean): MatchPlayer {
    const kda = { kills: between(0, won ? 12 : 8), deaths: between(0, won ? 6 : 10), assists: between(0, 15) };
    const stats = {
      damageDealt: between(6000, 26000),
      damageTaken: between(6000, 22000),
      healingDone: championId === "ch_ivywarden" ? between(2000, 10000) : 0,
      wallsBuilt: between(0, 18),
      objectivesSecured: between(0, 4),
      goldEarned: between(150, 350),
    };
    return { userId, username, iconId, championId, kda, stats };
  }

  async function simulateMatch(tx: Db, me: UserRow, mode: MatchMode): Promise<Match> {
    const won = ctx.random() < 0.5;
    const owned = (await tx.all<{ champion_id: string }>("SELECT champion_id FROM owned_champions WHERE user_id = ?", [me.id])).map(
      (row) => row.champion_id,
    );
    const championId = owned[between(0, owned.length - 1)] ?? CHAMPIONS[0]!.id;
    const anyChampion = () => CHAMPIONS[between(0, CHAMPIONS.length - 1)]!.id;
    const partyId = await currentPartyId(tx, me.id);
    const mates = [];
    for (const id of partyId ? await partyMemberIds(tx, partyId) : []) {
      if (id !== me.id) mates.push(await requireUserRow(ctx, id, tx));
    }
    const self = { ...simulatedPlayer(me.id, me.username, me.icon_id, championId, won), isMe: true };
    const allies = [
      ...mates.map((mate) => simulatedPlayer(mate.id, mate.username, mate.icon_id, anyChampion(), won)),
      ...FILLER_ALLIES.map((name) => simulatedPlayer(`bot_${name.toLowerCase()}`, name, "pi_lozenge", anyChampion(), won)),
    ].slice(0, 2);
    const enemies = FILLER_ENEMIES.map((name) =>
      simulatedPlayer(`bot_${name.toLowerCase()}`, name, "pi_lozenge", anyChampion(), !won),
    );
    return {
      id: newId("mt"),
      date: ctx.iso(),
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

  router.add(
    "POST",
    "/matches/finish",
    signedIn(ctx, async (request, { userId }): Promise<MatchFinishResult> => {
      const mode = optionalFields(request.body).oneOf("mode", MODES, "normal");
      return ctx.db.transaction(async (tx): Promise<MatchFinishResult> => {
        // The player's row is held: their new level and rank are computed from it and written back whole.
        await tx.lock("users", [userId]);
        const me = await requireUserRow(ctx, userId, tx);
        if (mode === "ranked" && me.level < RANKED_MIN_LEVEL) throw forbidden(`Ranked matches need level ${RANKED_MIN_LEVEL}.`);
        const match = await simulateMatch(tx, me, mode);
        const day = match.date.slice(0, 10);
        const questsBefore = await questProgress(tx, userId, day);
        await tx.run("INSERT INTO matches (user_id, outcome, mode, champion_id, day, record) VALUES (?, ?, ?, ?, ?, ?)", [
          userId,
          match.outcome,
          mode,
          match.championId,
          day,
          JSON.stringify(match),
        ]);
        const questsAfter = await questProgress(tx, userId, day);
        const completed = DAILY_QUESTS.filter(
          (quest) => (questsBefore.get(quest.id) ?? 0) < quest.target && (questsAfter.get(quest.id) ?? 0) >= quest.target,
        );
        const bonusXp = completed.reduce((sum, quest) => sum + quest.rewardXp, 0);
        const bonusSoft = completed.reduce((sum, quest) => sum + quest.rewardSoft, 0);
        const progress = applyXp(me.level, me.xp, match.xpEarned + bonusXp);
        const rank =
          mode === "ranked"
            ? applyLp({ tier: me.rank_tier, division: me.rank_division, lp: me.rank_lp }, match.lpChange)
            : { tier: me.rank_tier, division: me.rank_division, lp: me.rank_lp };
        await tx.run(
          `UPDATE users SET level = ?, xp = ?, soft = soft + ?, rank_tier = ?, rank_division = ?, rank_lp = ?
           WHERE id = ?`,
          [progress.level, progress.xp, match.goldEarned + bonusSoft, rank.tier, rank.division, rank.lp, userId],
        );
        await tx.run("UPDATE owned_champions SET mastery_xp = mastery_xp + ? WHERE user_id = ? AND champion_id = ?", [
          match.xpEarned,
          userId,
          match.championId,
        ]);
        return { user: await loadUser(ctx, userId, tx), match_result: match };
      });
    }),
  );

  router.add(
    "POST",
    "/matches/dodge",
    signedIn(ctx, async (request, { userId }): Promise<{ user: User }> => {
      const mode = optionalFields(request.body).oneOf("mode", MODES, "normal");
      // Only ranked dodges cost anything, and never more than the LP of the current division.
      if (mode === "ranked") {
        await ctx.db.run("UPDATE users SET rank_lp = CASE WHEN rank_lp > ? THEN rank_lp - ? ELSE 0 END WHERE id = ?", [
          DODGE_LP_PENALTY,
          DODGE_LP_PENALTY,
          userId,
        ]);
      }
      return { user: await loadUser(ctx, userId) };
    }),
  );

  router.add(
    "GET",
    "/matches/history",
    signedIn(ctx, async (request, { userId }): Promise<MatchHistoryPage> => {
      const query = request.query;
      const limit = query.has("limit") ? Number(query.get("limit")) : HISTORY_DEFAULT_LIMIT;
      if (!Number.isInteger(limit) || limit < 1 || limit > HISTORY_MAX_LIMIT) {
        throw badRequest(`"limit" must be a whole number from 1 to ${HISTORY_MAX_LIMIT}.`);
      }
      const before = query.has("before") ? Number(query.get("before")) : Number.MAX_SAFE_INTEGER;
      if (!Number.isSafeInteger(before) || before < 1) throw badRequest('"before" is not a cursor from an earlier page.');
      const outcome = query.get("outcome");
      if (outcome !== null && outcome !== "win" && outcome !== "loss") throw badRequest('"outcome" must be "win" or "loss".');
      const championId = query.get("championId");
      const rows = await ctx.db.all<{ seq: number; record: string }>(
        `SELECT seq, record FROM matches
         WHERE user_id = ? AND seq < ? AND (CAST(? AS TEXT) IS NULL OR outcome = ?)
           AND (CAST(? AS TEXT) IS NULL OR champion_id = ?)
         ORDER BY seq DESC LIMIT ?`,
        [userId, before, outcome, outcome, championId, championId, limit + 1],
      );
      const page = rows.slice(0, limit);
      return {
        items: page.map((row) => JSON.parse(row.record) as Match),
        ...(rows.length > limit ? { nextBefore: String(page[page.length - 1]!.seq) } : {}),
      };
    }),
  );

  router.add(
    "GET",
    "/matchmaking/estimate",
    signedIn(ctx, (request) => {
      const mode = request.query.get("mode");
      if (!MODES.includes(mode as MatchMode)) throw badRequest('"mode" must be "ranked", "normal" or "custom".');
      return { estimatedSec: QUEUE_ESTIMATE_SEC[mode as MatchMode] };
    }),
  );
}

/** Champions as one player sees them: owned ones with their mastery. */
export async function championsFor(ctx: Context, userId: string | null) {
  const rows = userId
    ? await ctx.db.all<{ champion_id: string; mastery_xp: number }>(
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
