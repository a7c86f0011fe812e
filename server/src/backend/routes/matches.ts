import type { MatchFinishResult, MatchHistoryPage, MatchMode, User } from "@quillmere/common/records";
import { signedIn } from "../auth.ts";
import { DAILY_QUESTS, QUEUE_ESTIMATE_SEC } from "../catalogue.ts";
import type { Context } from "../context.ts";
import { addMastery, ownedChampionIds } from "../data/champions.ts";
import { insertMatch, matchHistory, questProgress, saveMatchResult, takeLp } from "../data/matches.ts";
import { currentPartyId, partyMemberIds } from "../data/parties.ts";
import { type Router, badRequest, forbidden, optionalFields } from "../http.ts";
import { simulateMatch } from "../matchSimulation.ts";
import { loadUser, requireUserRow } from "../players.ts";
import { applyLp, applyXp } from "../progression.ts";

const MODES = ["ranked", "normal", "custom"] as const;
const RANKED_MIN_LEVEL = 5;
const DODGE_LP_PENALTY = 5;
const HISTORY_DEFAULT_LIMIT = 20;
const HISTORY_MAX_LIMIT = 50;

export function registerMatchRoutes(router: Router, ctx: Context) {
  router.add(
    "POST",
    "/matches/finish",
    signedIn(ctx, async (request, { userId }): Promise<MatchFinishResult> => {
      const mode = optionalFields(request.body).oneOf("mode", MODES, "normal");
      return ctx.db.transaction(async (tx): Promise<MatchFinishResult> => {
        // The player's row is held: their new level and rank are computed from it and written back whole.
        await tx.lock("users", [userId]);
        const me = await requireUserRow(tx, userId);
        if (mode === "ranked" && me.level < RANKED_MIN_LEVEL)
          throw forbidden(`Ranked matches need level ${RANKED_MIN_LEVEL}.`);
        const owned = await ownedChampionIds(tx, userId);
        const partyId = await currentPartyId(tx, userId);
        const mates = [];
        for (const id of partyId ? await partyMemberIds(tx, partyId) : []) {
          if (id !== userId) mates.push(await requireUserRow(tx, id));
        }
        const match = simulateMatch(ctx.random, ctx.iso(), me, owned, mates, mode);
        const day = match.date.slice(0, 10);
        const questsBefore = await questProgress(tx, userId, day);
        await insertMatch(tx, { userId, mode, day, match });
        const questsAfter = await questProgress(tx, userId, day);
        const completed = DAILY_QUESTS.filter(
          (quest) =>
            (questsBefore.get(quest.id) ?? 0) < quest.target && (questsAfter.get(quest.id) ?? 0) >= quest.target,
        );
        const bonusXp = completed.reduce((sum, quest) => sum + quest.rewardXp, 0);
        const bonusSoft = completed.reduce((sum, quest) => sum + quest.rewardSoft, 0);
        const progress = applyXp(me.level, me.xp, match.xpEarned + bonusXp);
        const rank =
          mode === "ranked"
            ? applyLp({ tier: me.rank_tier, division: me.rank_division, lp: me.rank_lp }, match.lpChange)
            : { tier: me.rank_tier, division: me.rank_division, lp: me.rank_lp };
        await saveMatchResult(tx, userId, { ...progress, goldEarned: match.goldEarned + bonusSoft, rank });
        await addMastery(tx, userId, match.championId, match.xpEarned);
        return { user: await loadUser(tx, userId), match_result: match };
      });
    }),
  );

  router.add(
    "POST",
    "/matches/dodge",
    signedIn(ctx, async (request, { userId }): Promise<{ user: User }> => {
      const mode = optionalFields(request.body).oneOf("mode", MODES, "normal");
      // Only ranked dodges cost anything.
      if (mode === "ranked") await takeLp(ctx.db, userId, DODGE_LP_PENALTY);
      return { user: await loadUser(ctx.db, userId) };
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
      if (!Number.isSafeInteger(before) || before < 1)
        throw badRequest('"before" is not a cursor from an earlier page.');
      const outcome = query.get("outcome");
      if (outcome !== null && outcome !== "win" && outcome !== "loss")
        throw badRequest('"outcome" must be "win" or "loss".');
      return matchHistory(ctx.db, userId, { before, limit, outcome, championId: query.get("championId") });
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
