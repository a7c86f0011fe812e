import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend, errorMessage, errorStatus, isBackendRequired } from "@/lib/backend";
import type { PlayerProfile } from "@/lib/backend/types";
import { useOneAtATime } from "@/lib/useOneAtATime";
import { useQuery } from "@/lib/useQuery";
import { useSendFriendRequest } from "./useSendFriendRequest";

/** How the user stands to the player; "pending" is a stranger the user has already asked to be friends. */
export type Relation = "self" | "friend" | "pending" | "stranger";

export interface ShownPlayer {
  profile: PlayerProfile;
  relation: Relation;
}

export interface PlayerPage {
  loading: boolean;
  /** Undefined once loading failed: the player is then shown as not found. */
  shown: ShownPlayer | undefined;
  /** True while an action runs; the actions wait for each other. */
  busy: boolean;
  sendRequest(): Promise<void>;
  removeFriend(): Promise<void>;
  block(): Promise<void>;
}

async function relationOf(profile: PlayerProfile, userId: string | undefined): Promise<Relation> {
  if (profile.relation === "self" || profile.relation === "friend") return profile.relation;
  if (profile.relation === undefined) {
    if (profile.id === userId) return "self";
    const friends = await backend.getFriends().catch(() => []);
    if (friends.some((friend) => friend.id === profile.id)) return "friend";
  }
  return (await hasAskedToBefriend(profile.id)) ? "pending" : "stranger";
}

/** Whether a request from the user to that player still waits for an answer; when unknown, it does not. */
async function hasAskedToBefriend(playerId: string): Promise<boolean> {
  const requests = await backend.getFriendRequests().catch(() => null);
  return requests?.outgoing.some((request) => request.toUser.id === playerId) ?? false;
}

/** Another player's page: their profile, how the user stands to them, and what the user can do about it. */
export function usePlayerPage(playerId: string, onBlocked: () => void): PlayerPage {
  const { t } = useTranslation();
  const { user } = useAuth();
  const toast = useToast();
  const sendFriendRequest = useSendFriendRequest();
  const acting = useOneAtATime();
  const ownId = user?.id;
  const player = useQuery(
    ["player", playerId, ownId],
    async () => {
      const profile = await backend.getPlayerProfile(playerId);
      return { profile, relation: await relationOf(profile, ownId) };
    },
    {
      onError: (error) => {
        // Without a backend, or for a player who does not exist, "not found" says all there is to say.
        if (!isBackendRequired(error) && errorStatus(error) !== 404) {
          toast.push({ kind: "error", message: t("player.loadError") });
        }
      },
    },
  );
  const profile = player.data?.profile;

  const run = async (action: (profile: PlayerProfile) => Promise<void>, fallback: string) => {
    if (!profile) return;
    await acting.run(async () => {
      try {
        await action(profile);
      } catch (error) {
        toast.push({ kind: "error", message: errorMessage(error) ?? fallback });
      }
    });
  };

  return {
    loading: player.loading,
    shown: player.data,
    busy: acting.running,
    sendRequest: () =>
      run(async ({ username }) => {
        await sendFriendRequest(username);
        player.setData((shown) => shown && { ...shown, relation: "pending" });
      }, t("friends.errorSendRequest")),
    removeFriend: () =>
      run(async ({ id }) => {
        await backend.removeFriend(id);
        toast.push({ kind: "info", message: t("friends.removed") });
        player.setData((shown) => shown && { ...shown, relation: "stranger" });
      }, t("friends.errorGeneric")),
    block: () =>
      run(async ({ id }) => {
        await backend.blockPlayer(id);
        toast.push({ kind: "info", message: t("friends.blocked") });
        onBlocked();
      }, t("friends.errorGeneric")),
  };
}
