import type { DailyQuest, IconCurrency, ShopItem, User } from "@quillmere/common/records";
import { CREDIT_PACKS, DAILY_QUESTS, NEWS, PROFILE_ICONS, SHOP_ITEMS, SUMMONER_SPELLS } from "./catalogue.ts";
import type { Context } from "./context.ts";
import { ApiError, Fields, type Router, badRequest, conflict, forbidden, notFound } from "./http.ts";
import { championsFor, questProgress } from "./matches.ts";
import { optionalSession, signedIn } from "./sessions.ts";
import { loadUser } from "./users.ts";

const CURRENCY_NAMES: Record<IconCurrency, string> = { soft: "gold", premium: "credits" };
/** Column names cannot be bound as parameters, so they come from this fixed table only. */
const BALANCE_COLUMNS: Record<IconCurrency, "soft" | "premium"> = { soft: "soft", premium: "premium" };

function requireIcon(iconId: string) {
  const icon = PROFILE_ICONS.find((candidate) => candidate.id === iconId);
  if (!icon) throw notFound(`There is no profile icon "${iconId}".`);
  return icon;
}

export function registerStoreRoutes(router: Router, ctx: Context) {
  // Content is public; a signed-in caller also sees what they own and how far their quests are.
  const viewerId = async (request: Parameters<typeof optionalSession>[1]) => (await optionalSession(ctx, request))?.userId ?? null;

  router.add("GET", "/news", () => NEWS);
  router.add("GET", "/icons", () => PROFILE_ICONS);
  router.add("GET", "/summoner-spells", () => SUMMONER_SPELLS);
  router.add("GET", "/payments/packs", () => CREDIT_PACKS);
  router.add("GET", "/champions", async (request) => championsFor(ctx, await viewerId(request)));

  router.add("GET", "/shop", async (request): Promise<ShopItem[]> => {
    const champions = await championsFor(ctx, await viewerId(request));
    const owned = new Set(champions.filter((champion) => champion.owned).map((champion) => champion.id));
    return SHOP_ITEMS.map(({ grantsChampionId, ...item }) => ({
      ...item,
      owned: grantsChampionId !== undefined && owned.has(grantsChampionId),
    }));
  });

  router.add("GET", "/quests/daily", async (request): Promise<DailyQuest[]> => {
    const userId = await viewerId(request);
    const progress = userId ? await questProgress(ctx.db, userId, ctx.iso().slice(0, 10)) : new Map<string, number>();
    return DAILY_QUESTS.map((quest) => ({ ...quest, progress: progress.get(quest.id) ?? 0 }));
  });

  router.add(
    "POST",
    "/icons/purchase",
    signedIn(ctx, async (request, { userId }): Promise<{ user: User }> => {
      const fields = new Fields(request.body);
      const icon = requireIcon(fields.text("icon_id", { max: 64 }));
      const currency = fields.oneOf("currency", ["soft", "premium"] as const);
      const price = currency === "soft" ? icon.priceSoft : icon.pricePremium;
      if (price === undefined) throw badRequest(`${icon.name} is not sold for ${CURRENCY_NAMES[currency]}.`);
      const column = BALANCE_COLUMNS[currency];
      await ctx.db.transaction(async (tx) => {
        // Ownership and payment are each taken in one statement that checks as it writes, so that parallel
        // purchases can neither buy the icon twice nor spend the same balance twice, on either engine.
        const added = await tx.run("INSERT INTO owned_icons (user_id, icon_id) VALUES (?, ?) ON CONFLICT DO NOTHING", [userId, icon.id]);
        if (added === 0) throw conflict(`You already own ${icon.name}.`);
        const paid = await tx.run(`UPDATE users SET ${column} = ${column} - ? WHERE id = ? AND ${column} >= ?`, [price, userId, price]);
        if (paid === 0) {
          const balance = await tx.one<Record<typeof column, number>>(`SELECT ${column} FROM users WHERE id = ?`, [userId]);
          throw badRequest(`Insufficient ${CURRENCY_NAMES[currency]}: ${icon.name} costs ${price}, you have ${balance?.[column] ?? 0}.`);
        }
      });
      return { user: await loadUser(ctx, userId) };
    }),
  );

  router.add(
    "POST",
    "/icons/equip",
    signedIn(ctx, async (request, { userId }): Promise<User> => {
      const icon = requireIcon(new Fields(request.body).text("icon_id", { max: 64 }));
      const equipped = await ctx.db.run(
        "UPDATE users SET icon_id = ? WHERE id = ? AND EXISTS (SELECT 1 FROM owned_icons WHERE user_id = ? AND icon_id = ?)",
        [icon.id, userId, userId, icon.id],
      );
      if (equipped === 0) throw forbidden(`You do not own ${icon.name}.`);
      return loadUser(ctx, userId);
    }),
  );

  router.add(
    "POST",
    "/payments/checkout",
    signedIn(ctx, async (request, { userId }): Promise<{ devMode: true; user: User }> => {
      const packId = new Fields(request.body).text("packId", { max: 64 });
      const pack = CREDIT_PACKS.find((candidate) => candidate.id === packId);
      if (!pack) throw notFound(`There is no credit pack "${packId}".`);
      if (!ctx.options.devPayments) {
        throw new ApiError(503, "unavailable", "Credit purchases are not available: no payment provider is configured.");
      }
      await ctx.db.transaction(async (tx) => {
        await tx.run("UPDATE users SET premium = premium + ? WHERE id = ?", [pack.premium, userId]);
        await tx.run("INSERT INTO credit_purchases (user_id, pack_id, premium, price_cents, created_at) VALUES (?, ?, ?, ?, ?)", [
          userId,
          pack.id,
          pack.premium,
          pack.priceCents,
          ctx.iso(),
        ]);
      });
      return { devMode: true, user: await loadUser(ctx, userId) };
    }),
  );
}
