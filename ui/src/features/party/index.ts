export { PartyPanel } from "./PartyPanel";
export { PartyProvider, usePartyContext, type PartyMemberView, type PartyView } from "./PartyProvider";
