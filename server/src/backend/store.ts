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
  const viewerId = (request: Parameters<typeof optionalSession>[1]) => optionalSession(ctx, request)?.userId ?? null;

  router.add("GET", "/news", () => NEWS);
  router.add("GET", "/icons", () => PROFILE_ICONS);
  router.add("GET", "/summoner-spells", () => SUMMONER_SPELLS);
  router.add("GET", "/payments/packs", () => CREDIT_PACKS);
  router.add("GET", "/champions", (request) => championsFor(ctx, viewerId(request)));

  router.add("GET", "/shop", (request): ShopItem[] => {
    const owned = new Set(championsFor(ctx, viewerId(request)).filter((champion) => champion.owned).map((champion) => champion.id));
    return SHOP_ITEMS.map(({ grantsChampionId, ...item }) => ({
      ...item,
      owned: grantsChampionId !== undefined && owned.has(grantsChampionId),
    }));
  });

  router.add("GET", "/quests/daily", (request): DailyQuest[] => {
    const userId = viewerId(request);
    const progress = userId ? questProgress(ctx, userId, ctx.iso().slice(0, 10)) : new Map<string, number>();
    return DAILY_QUESTS.map((quest) => ({ ...quest, progress: progress.get(quest.id) ?? 0 }));
  });

  router.add(
    "POST",
    "/icons/purchase",
    signedIn(ctx, (request, { userId }): { user: User } => {
      const fields = new Fields(request.body);
      const icon = requireIcon(fields.text("icon_id", { max: 64 }));
      const currency = fields.oneOf("currency", ["soft", "premium"] as const);
      const price = currency === "soft" ? icon.priceSoft : icon.pricePremium;
      if (price === undefined) throw badRequest(`${icon.name} is not sold for ${CURRENCY_NAMES[currency]}.`);
      ctx.db.transaction(() => {
        const alreadyOwned = ctx.db.prepare("SELECT 1 FROM owned_icons WHERE user_id = ? AND icon_id = ?").get(userId, icon.id);
        if (alreadyOwned) throw conflict(`You already own ${icon.name}.`);
        const column = BALANCE_COLUMNS[currency];
        const balance = ctx.db.prepare(`SELECT ${column} FROM users WHERE id = ?`).pluck().get(userId) as number;
        if (balance < price) {
          throw badRequest(`Insufficient ${CURRENCY_NAMES[currency]}: ${icon.name} costs ${price}, you have ${balance}.`);
        }
        ctx.db.prepare(`UPDATE users SET ${column} = ${column} - ? WHERE id = ?`).run(price, userId);
        ctx.db.prepare("INSERT INTO owned_icons (user_id, icon_id) VALUES (?, ?)").run(userId, icon.id);
      })();
      return { user: loadUser(ctx, userId) };
    }),
  );

  router.add(
    "POST",
    "/icons/equip",
    signedIn(ctx, (request, { userId }): User => {
      const icon = requireIcon(new Fields(request.body).text("icon_id", { max: 64 }));
      const owned = ctx.db.prepare("SELECT 1 FROM owned_icons WHERE user_id = ? AND icon_id = ?").get(userId, icon.id);
      if (!owned) throw forbidden(`You do not own ${icon.name}.`);
      ctx.db.prepare("UPDATE users SET icon_id = ? WHERE id = ?").run(icon.id, userId);
      return loadUser(ctx, userId);
    }),
  );

  router.add(
    "POST",
    "/payments/checkout",
    signedIn(ctx, (request, { userId }): { devMode: true; user: User } => {
      const packId = new Fields(request.body).text("packId", { max: 64 });
      const pack = CREDIT_PACKS.find((candidate) => candidate.id === packId);
      if (!pack) throw notFound(`There is no credit pack "${packId}".`);
      if (!ctx.options.devPayments) {
        throw new ApiError(503, "unavailable", "Credit purchases are not available: no payment provider is configured.");
      }
      ctx.db.transaction(() => {
        ctx.db.prepare("UPDATE users SET premium = premium + ? WHERE id = ?").run(pack.premium, userId);
        ctx.db
          .prepare("INSERT INTO credit_purchases (user_id, pack_id, premium, price_cents, created_at) VALUES (?, ?, ?, ?, ?)")
          .run(userId, pack.id, pack.premium, pack.priceCents, ctx.iso());
      })();
      return { devMode: true, user: loadUser(ctx, userId) };
    }),
  );
}
