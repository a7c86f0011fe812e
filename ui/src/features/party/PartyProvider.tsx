import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend, errorMessage, isBackendRequired } from "@/lib/backend";
import type { PartyInvite, ServerParty, User } from "@/lib/backend/types";

export const PARTY_LIMIT = 3;
export const PARTY_REFRESH_MS = 60_000;
export const LOCAL_JOIN_DELAY_MS = 1400;

export function lastPartyKey(userId: string): string {
  return `quillmere.party.lastId.${userId}`;
}

export type PartyMemberState = "joined" | "invited";

export interface PartyMemberView {
  userId: string;
  username: string;
  iconId: string;
  state: PartyMemberState;
  isLeader: boolean;
  level?: number;
  clientVersion?: string;
  online?: boolean;
}

export interface PartyView {
  id: string;
  maxSize: number;
  members: PartyMemberView[];
}

/** Whom an invitation goes to. */
export interface Invitee {
  id: string;
  username: string;
  iconId: string;
}

/**
 * Where the party comes from: not known before the first answer, the backend once it answered, the page itself
 * only when the backend says it has no parties (the mock's), and "failed" while the backend cannot be read. A
 * backend that fails is never replaced by the local party: its invitations would be simulated, not sent.
 */
type PartySource = "pending" | "server" | "local" | "failed";

export interface PartyContextValue {
  party: PartyView | null;
  /** Invitations that others sent to the user. */
  incomingInvites: PartyInvite[];
  serverBacked: boolean;
  /** True while the last attempt to read the party failed; `refresh` tries again. */
  loadFailed: boolean;
  canInvite: boolean;
  isInParty(userId: string): boolean;
  invite(friend: Invitee): Promise<void>;
  acceptInvite(inviteId: string): Promise<void>;
  rejectInvite(inviteId: string): Promise<void>;
  removeMember(userId: string): Promise<void>;
  leave(): Promise<void>;
  refresh(): Promise<void>;
}

const PartyContext = createContext<PartyContextValue | null>(null);

function serverPartyView(party: ServerParty, outgoing: PartyInvite[], userId: string): PartyView {
  // The player is always in their own party, even when the server has not yet seen their push connection.
  const joined: PartyMemberView[] = party.members
    .filter((member) => member.online !== false || member.userId === userId)
    .map((member) => ({
      userId: member.userId,
      username: member.username,
      iconId: member.iconId,
      state: "joined",
      isLeader: member.isLeader,
      level: member.level,
      clientVersion: member.clientVersion,
      online: member.online,
    }));
  const invited: PartyMemberView[] = outgoing
    .filter((invite) => invite.partyId === party.id)
    .map((invite) => ({
      userId: invite.toUser.id,
      username: invite.toUser.username,
      iconId: invite.toUser.iconId,
      state: "invited",
      isLeader: false,
    }));
  return { id: party.id, maxSize: party.maxSize, members: [...joined, ...invited] };
}

function localPartyView(user: User, entries: PartyMemberView[]): PartyView {
  const self: PartyMemberView = {
    userId: user.id,
    username: user.username,
    iconId: user.iconId,
    state: "joined",
    isLeader: true,
    level: user.level,
  };
  return { id: `party_${user.id}`, maxSize: PARTY_LIMIT, members: [self, ...entries] };
}

function rememberPartyId(userId: string, party: ServerParty) {
  if (party.members.length <= 1) return;
  try {
    localStorage.setItem(lastPartyKey(userId), party.id);
  } catch {
    // Only the rejoin after a restart depends on it.
  }
}

function readLastPartyId(userId: string): string {
  try {
    return localStorage.getItem(lastPartyKey(userId)) ?? "";
  } catch {
    return "";
  }
}

function forgetLastPartyId(userId: string) {
  try {
    localStorage.removeItem(lastPartyKey(userId));
  } catch {
    // Nothing more to do.
  }
}

export function PartyProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { user } = useAuth();
  const { subscribe } = useRealtime();
  const { push } = useToast();
  const userId = user?.id ?? null;

  const [source, setSource] = useState<PartySource>("pending");
  const serverBacked = source === "server";
  const local = source === "local";
  const [serverParty, setServerParty] = useState<ServerParty | null>(null);
  const [incomingInvites, setIncomingInvites] = useState<PartyInvite[]>([]);
  const [outgoingInvites, setOutgoingInvites] = useState<PartyInvite[]>([]);
  const [localEntries, setLocalEntriesState] = useState<PartyMemberView[]>([]);
  // Read by quick successive invitations before the next render.
  const latestLocalEntries = useRef<PartyMemberView[]>([]);
  const setLocalEntries = useCallback((change: (entries: PartyMemberView[]) => PartyMemberView[]) => {
    latestLocalEntries.current = change(latestLocalEntries.current);
    setLocalEntriesState(latestLocalEntries.current);
  }, []);
  const localTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const invitesInFlight = useRef(new Set<string>());
  const resetFor = useRef(userId);
  const rejoinCheckedFor = useRef<string | null>(null);
  // Answers that arrive after the user changed belong to someone else.
  const currentUserId = useRef(userId);
  currentUserId.current = userId;

  const clearLocalTimers = useCallback(() => {
    localTimers.current.forEach((timer) => clearTimeout(timer));
    localTimers.current.clear();
  }, []);

  if (resetFor.current !== userId) {
    resetFor.current = userId;
    clearLocalTimers();
    invitesInFlight.current.clear();
    rejoinCheckedFor.current = null;
    setSource("pending");
    setServerParty(null);
    setIncomingInvites([]);
    setOutgoingInvites([]);
    latestLocalEntries.current = [];
    setLocalEntriesState([]);
  }

  useEffect(() => clearLocalTimers, [clearLocalTimers]);

  const refresh = useCallback(async () => {
    const askedFor = currentUserId.current;
    if (!askedFor) return;
    try {
      const [party, invites] = await Promise.all([backend.getParty(), backend.getPartyInvites()]);
      if (currentUserId.current !== askedFor) return;
      setServerParty(party);
      setIncomingInvites(invites.incoming);
      setOutgoingInvites(invites.outgoing);
      setSource("server");
      rememberPartyId(askedFor, party);
    } catch (error) {
      if (currentUserId.current === askedFor) setSource(isBackendRequired(error) ? "local" : "failed");
    }
  }, []);

  useEffect(() => {
    if (!userId) return;
    void refresh();
    const timer = setInterval(() => void refresh(), PARTY_REFRESH_MS);
    const onEvent = () => void refresh();
    const unsubscribeInvite = subscribe("party_invite", onEvent);
    const unsubscribeUpdate = subscribe("party_update", onEvent);
    return () => {
      clearInterval(timer);
      unsubscribeInvite();
      unsubscribeUpdate();
    };
  }, [userId, refresh, subscribe]);

  useEffect(() => {
    if (!userId || !serverBacked || !serverParty || rejoinCheckedFor.current === userId) return;
    rejoinCheckedFor.current = userId;
    if (serverParty.members.length > 1) return;
    const lastId = readLastPartyId(userId);
    if (lastId === "" || lastId === serverParty.id) return;
    backend
      .rejoinParty(lastId)
      .then(refresh)
      .catch(() => forgetLastPartyId(userId));
  }, [userId, serverBacked, serverParty, refresh]);

  const party = useMemo<PartyView | null>(() => {
    if (!user) return null;
    // A party read before a failed refresh stays shown; the failure is shown beside it.
    if (serverParty && !local) return serverPartyView(serverParty, outgoingInvites, user.id);
    return localPartyView(user, local ? localEntries : []);
  }, [user, local, serverParty, outgoingInvites, localEntries]);

  const isInParty = useCallback(
    (memberId: string) => party?.members.some((member) => member.userId === memberId) ?? false,
    [party],
  );

  const failureText = useCallback((error: unknown) => errorMessage(error) ?? t("friends.errorGeneric"), [t]);

  const inviteLocally = useCallback(
    (friend: Invitee) => {
      const current = latestLocalEntries.current;
      const alreadyEntered = current.some((entry) => entry.userId === friend.id);
      // The user takes the third place.
      if (alreadyEntered || current.length + 1 >= PARTY_LIMIT) return;
      setLocalEntries((entries) => [
        ...entries,
        { userId: friend.id, username: friend.username, iconId: friend.iconId, state: "invited", isLeader: false },
      ]);
      push({ kind: "info", message: t("party.inviteSent", { name: friend.username }) });
      localTimers.current.set(
        friend.id,
        setTimeout(() => {
          localTimers.current.delete(friend.id);
          setLocalEntries((entries) =>
            entries.map((entry) => (entry.userId === friend.id ? { ...entry, state: "joined" } : entry)),
          );
          push({ kind: "success", title: t("party.title"), message: t("party.joined", { name: friend.username }) });
        }, LOCAL_JOIN_DELAY_MS),
      );
    },
    [setLocalEntries, push, t],
  );

  const invite = useCallback(
    async (friend: Invitee) => {
      if (!userId || friend.id === userId || isInParty(friend.id) || invitesInFlight.current.has(friend.id)) return;
      invitesInFlight.current.add(friend.id);
      if (local) {
        inviteLocally(friend);
        invitesInFlight.current.delete(friend.id);
        return;
      }
      try {
        await backend.inviteToParty(friend.username);
        push({ kind: "info", message: t("party.inviteSent", { name: friend.username }) });
        await refresh();
      } catch (error) {
        if (isBackendRequired(error)) push({ kind: "warning", message: t("friends.backendRequired") });
        else push({ kind: "error", message: failureText(error) });
      } finally {
        invitesInFlight.current.delete(friend.id);
      }
    },
    [userId, isInParty, local, inviteLocally, push, t, refresh, failureText],
  );

  const removeMember = useCallback(
    async (memberId: string) => {
      if (!userId || memberId === userId) return;
      if (local) {
        const timer = localTimers.current.get(memberId);
        if (timer !== undefined) clearTimeout(timer);
        localTimers.current.delete(memberId);
        setLocalEntries((entries) => entries.filter((entry) => entry.userId !== memberId));
        return;
      }
      const pendingInvite = outgoingInvites.find(
        (invite) => invite.toUser.id === memberId && invite.partyId === serverParty?.id,
      );
      try {
        await (pendingInvite ? backend.cancelPartyInvite(pendingInvite.id) : backend.removePartyMember(memberId));
        await refresh();
      } catch {
        // The next refresh shows what the server holds.
      }
    },
    [userId, local, setLocalEntries, outgoingInvites, serverParty, refresh],
  );

  const leave = useCallback(async () => {
    if (local) {
      clearLocalTimers();
      setLocalEntries(() => []);
      return;
    }
    try {
      await backend.leaveParty();
      await refresh();
    } catch {
      // The next refresh shows what the server holds.
    }
  }, [local, clearLocalTimers, setLocalEntries, refresh]);

  const acceptInvite = useCallback(
    async (inviteId: string) => {
      try {
        await backend.acceptPartyInvite(inviteId);
        push({ kind: "success", title: t("party.title"), message: t("party.invitesJoined") });
        await refresh();
      } catch (error) {
        push({ kind: "error", message: failureText(error) });
      }
    },
    [push, t, refresh, failureText],
  );

  const rejectInvite = useCallback(
    async (inviteId: string) => {
      try {
        await backend.rejectPartyInvite(inviteId);
        await refresh();
      } catch {
        // The invitation stays until the server lets it go.
      }
    },
    [refresh],
  );

  const value = useMemo<PartyContextValue>(
    () => ({
      party,
      incomingInvites,
      serverBacked,
      loadFailed: source === "failed",
      canInvite: (party?.members.length ?? PARTY_LIMIT) < PARTY_LIMIT,
      isInParty,
      invite,
      acceptInvite,
      rejectInvite,
      removeMember,
      leave,
      refresh,
    }),
    [
      party,
      incomingInvites,
      serverBacked,
      source,
      isInParty,
      invite,
      acceptInvite,
      rejectInvite,
      removeMember,
      leave,
      refresh,
    ],
  );

  return <PartyContext.Provider value={value}>{children}</PartyContext.Provider>;
}

export function usePartyContext(): PartyContextValue {
  const context = useContext(PartyContext);
  if (!context) throw new Error("usePartyContext must be used within PartyProvider");
  return context;
}
