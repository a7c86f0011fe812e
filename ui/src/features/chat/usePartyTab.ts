import { useEffect, useRef } from "react";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { useChatDock } from "./ChatDockProvider";

/**
 * Opens the party tab when a party forms, and again when the party changes after a pushed party update; minimises
 * it when the party breaks up while it is open.
 */
export function usePartyTab(partyAvailable: boolean, joinedCount: number): void {
  const { subscribe } = useRealtime();
  const { partyActive, openParty, setActive } = useChatDock();
  const partyActiveNow = useRef(partyActive);
  partyActiveNow.current = partyActive;
  const activateOnNextChange = useRef(false);
  const wasAvailable = useRef(false);

  useEffect(
    () =>
      subscribe("party_update", () => {
        activateOnNextChange.current = true;
      }),
    [subscribe],
  );

  useEffect(() => {
    if (partyAvailable && (!wasAvailable.current || activateOnNextChange.current)) {
      activateOnNextChange.current = false;
      openParty();
    } else if (!partyAvailable && wasAvailable.current && partyActiveNow.current) {
      setActive(null);
    }
    wasAvailable.current = partyAvailable;
  }, [partyAvailable, joinedCount, openParty, setActive]);
}
