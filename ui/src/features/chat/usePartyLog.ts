import { useEffect, useRef, useState } from "react";
import type { PartyMemberView, PartyView } from "@/features/party";
import { keepLastLogEntries, partyLogEntries, type PartyLogEntry } from "./chatRules";

/** Join and leave lines for the party chat, from the changes in who has joined the party since the dock opened. */
export function usePartyLog(party: PartyView | null, joinedMembers: PartyMemberView[]): PartyLogEntry[] {
  const [log, setLog] = useState<PartyLogEntry[]>([]);
  const knownMembers = useRef<Map<string, string> | null>(null);
  // The last name seen for each member, for a leave line when the party's own entry comes without one.
  const memberNames = useRef(new Map<string, string>());
  const membersKey = joinedMembers.map((member) => `${member.userId}:${member.username}`).join("|");

  useEffect(() => {
    if (!party) {
      knownMembers.current = null;
      return;
    }
    const current = new Map(joinedMembers.map((member) => [member.userId, member.username] as const));
    current.forEach((name, id) => memberNames.current.set(id, name));
    const before = knownMembers.current;
    knownMembers.current = current;
    if (!before) return;
    const named = new Map([...before].map(([id, name]) => [id, memberNames.current.get(id) ?? name] as const));
    const entries = partyLogEntries(named, current, new Date());
    if (entries.length > 0) setLog((shown) => keepLastLogEntries([...shown, ...entries]));
    // joinedMembers is derived anew each render; membersKey tells when it really changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [membersKey, party === null]);

  return log;
}
