import type { User } from "@quillmere/common/records";
import type { Db } from "./db.ts";
import { notFound } from "./http.ts";
import { blockedEitherWay } from "./data/social.ts";
import { type UserRow, findUserRow, toUser } from "./data/users.ts";

export async function requireUserRow(db: Db, id: string): Promise<UserRow> {
  const row = await findUserRow(db, id);
  if (!row) throw notFound("No such player.");
  return row;
}

export async function loadUser(db: Db, id: string): Promise<User> {
  return toUser(db, await requireUserRow(db, id));
}

/** A player as another player may see them: missing and blocking players look the same. */
export async function visiblePlayer(db: Db, viewerId: string, playerId: string): Promise<UserRow> {
  const row = await findUserRow(db, playerId);
  if (!row || (row.id !== viewerId && (await blockedEitherWay(db, viewerId, row.id))))
    throw notFound("No such player.");
  return row;
}
