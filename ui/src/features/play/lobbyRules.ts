import type { GameFilesState } from "@/features/gamefiles";
import type { LobbyMember } from "@/features/queue";

export const RANKED_MIN_LEVEL = 5;

/** Who keeps the party from queueing because of the game client: the user, a member, or nobody. */
export type VersionBlocker = { kind: "self" } | { kind: "member"; name: string } | null;

/** Outside the shell, or while the installation cannot be judged, no version check is made. */
export function findVersionBlocker(
  gameFiles: GameFilesState,
  manifestVersion: string | null,
  members: LobbyMember[],
  userId: string,
): VersionBlocker {
  if (gameFiles.kind === "web" || gameFiles.kind === "notReady" || manifestVersion === null) return null;
  if (gameFiles.kind !== "installed") return { kind: "self" };
  const outdated = members.find(
    (member) => member.userId !== userId && member.state === "joined" && member.clientVersion !== manifestVersion,
  );
  return outdated ? { kind: "member", name: outdated.username } : null;
}

export function levelOf(member: { level?: number }): number {
  return member.level ?? 1;
}

/** Ranked asks every joined player, the user included, to have reached the minimum level. */
export function isRankedEligible(userLevel: number, members: LobbyMember[]): boolean {
  const levels = [userLevel, ...members.filter((member) => member.state === "joined").map(levelOf)];
  return Math.min(...levels) >= RANKED_MIN_LEVEL;
}
