import type { DailyQuest, IconCurrency, ShopItem, User } from "@quillmere/common/records";
import { optionalSession, signedIn } from "../auth.ts";
import { CREDIT_PACKS, DAILY_QUESTS, NEWS, PROFILE_ICONS, SHOP_ITEMS, SUMMONER_SPELLS } from "../catalogue.ts";
import type { Context } from "../context.ts";
import { championsFor } from "../data/champions.ts";
import { questProgress } from "../data/matches.ts";
import { addOwnedIcon, balance, creditPack, equipOwnedIcon, spend } from "../data/store.ts";
import { ApiError, Fields, type Router, badRequest, conflict, forbidden, notFound } from "../http.ts";
import { loadUser } from "../players.ts";

const CURRENCY_NAMES: Record<IconCurrency, string> = { soft: "gold", premium: "credits" };

function requireIcon(iconId: string) {
  const icon = PROFILE_ICONS.find((candidate) => candidate.id === iconId);
  if (!icon) throw notFound(`There is no profile icon "${iconId}".`);
  return icon;
}

export function registerStoreRoutes(router: Router, ctx: Context) {
  // Content is public; a signed-in caller also sees what they own and how far their quests are.
  const viewerId = async (request: Parameters<typeof optionalSession>[1]) =>
    (await optionalSession(ctx, request))?.userId ?? null;

  router.add("GET", "/news", () => NEWS);
  router.add("GET", "/icons", () => PROFILE_ICONS);
  router.add("GET", "/summoner-spells", () => SUMMONER_SPELLS);
  router.add("GET", "/payments/packs", () => CREDIT_PACKS);
  router.add("GET", "/champions", async (request) => championsFor(ctx.db, await viewerId(request)));

  router.add("GET", "/shop", async (request): Promise<ShopItem[]> => {
    const champions = await championsFor(ctx.db, await viewerId(request));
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
      await ctx.db.transaction(async (tx) => {
        // Ownership and payment are each taken in one statement that checks as it writes, so that parallel
        // purchases can neither buy the icon twice nor spend the same balance twice, on either engine.
        if (!(await addOwnedIcon(tx, userId, icon.id))) throw conflict(`You already own ${icon.name}.`);
        if (!(await spend(tx, userId, currency, price))) {
          const left = await balance(tx, userId, currency);
          throw badRequest(`Insufficient ${CURRENCY_NAMES[currency]}: ${icon.name} costs ${price}, you have ${left}.`);
        }
      });
      return { user: await loadUser(ctx.db, userId) };
    }),
  );

  router.add(
    "POST",
    "/icons/equip",
    signedIn(ctx, async (request, { userId }): Promise<User> => {
      const icon = requireIcon(new Fields(request.body).text("icon_id", { max: 64 }));
      if (!(await equipOwnedIcon(ctx.db, userId, icon.id))) throw forbidden(`You do not own ${icon.name}.`);
      return loadUser(ctx.db, userId);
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
        throw new ApiError(
          503,
          "unavailable",
          "Credit purchases are not available: no payment provider is configured.",
        );
      }
      await ctx.db.transaction((tx) => creditPack(tx, userId, pack, ctx.iso()));
      return { devMode: true, user: await loadUser(ctx.db, userId) };
    }),
  );
}
