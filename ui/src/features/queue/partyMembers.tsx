import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useAuth } from "@/lib/providers/AuthProvider";

/** A party member as the lobby reads it; level, client version and online flag only come from a backend party. */
export interface LobbyMember {
  userId: string;
  username: string;
  iconId: string;
  state: "joined" | "invited";
  level?: number;
  clientVersion?: string;
  online?: boolean;
}

const LobbyMembersContext = createContext<LobbyMember[] | null>(null);

/** Hands the party's members (the user included) to the queue and the lobby screens; null while there is no party. */
export function LobbyMembersProvider({ members, children }: { members: LobbyMember[] | null; children: ReactNode }) {
  return <LobbyMembersContext.Provider value={members}>{children}</LobbyMembersContext.Provider>;
}

/** The party's members; without a party source the user plays alone. */
export function useLobbyMembers(): LobbyMember[] {
  const members = useContext(LobbyMembersContext);
  const { user } = useAuth();
  return useMemo(() => {
    if (members) return members;
    if (!user) return [];
    return [{ userId: user.id, username: user.username, iconId: user.iconId, state: "joined", level: user.level }];
  }, [members, user]);
}

/** Joined members that are not marked offline: the count a running queue must keep. */
export function countJoinedOnline(members: LobbyMember[]): number {
  return members.filter((member) => member.state === "joined" && member.online !== false).length;
}
