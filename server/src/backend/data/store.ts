import type { CreditPack, IconCurrency } from "@quillmere/common/records";
import type { Db } from "../db.ts";

/** Column names cannot be bound as parameters, so they come from this fixed table only. */
const BALANCE_COLUMNS: Record<IconCurrency, "soft" | "premium"> = { soft: "soft", premium: "premium" };

/** Answers false when the player already owns the icon. */
export async function addOwnedIcon(tx: Db, userId: string, iconId: string): Promise<boolean> {
  const added = await tx.run("INSERT INTO owned_icons (user_id, icon_id) VALUES (?, ?) ON CONFLICT DO NOTHING", [
    userId,
    iconId,
  ]);
  return added > 0;
}

/**
 * Takes `price` from a balance in one statement that checks as it writes, so that parallel purchases cannot spend
 * the same balance twice. Answers false, changing nothing, when the balance falls short.
 */
export async function spend(tx: Db, userId: string, currency: IconCurrency, price: number): Promise<boolean> {
  const column = BALANCE_COLUMNS[currency];
  const paid = await tx.run(`UPDATE users SET ${column} = ${column} - ? WHERE id = ? AND ${column} >= ?`, [
    price,
    userId,
    price,
  ]);
  return paid > 0;
}

export async function balance(db: Db, userId: string, currency: IconCurrency): Promise<number> {
  const column = BALANCE_COLUMNS[currency];
  const row = await db.one<Record<typeof column, number>>(`SELECT ${column} FROM users WHERE id = ?`, [userId]);
  return row?.[column] ?? 0;
}

/** Answers false when the player does not own the icon. */
export async function equipOwnedIcon(db: Db, userId: string, iconId: string): Promise<boolean> {
  const equipped = await db.run(
    "UPDATE users SET icon_id = ? WHERE id = ? AND EXISTS (SELECT 1 FROM owned_icons WHERE user_id = ? AND icon_id = ?)",
    [iconId, userId, userId, iconId],
  );
  return equipped > 0;
}

/** Credits a pack's premium currency and records the purchase. */
export async function creditPack(tx: Db, userId: string, pack: CreditPack, createdAt: string) {
  await tx.run("UPDATE users SET premium = premium + ? WHERE id = ?", [pack.premium, userId]);
  await tx.run(
    "INSERT INTO credit_purchases (user_id, pack_id, premium, price_cents, created_at) VALUES (?, ?, ?, ?, ?)",
    [userId, pack.id, pack.premium, pack.priceCents, createdAt],
  );
}
