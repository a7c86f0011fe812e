export { QueueProvider, queuedMode, useQueue, type QueueApi, type QueuePhase } from "./QueueProvider";
export { QueueIndicator } from "./QueueIndicator";
export { LobbyMembersProvider, useLobbyMembers, type LobbyMember } from "./partyMembers";
export { readPlayMode, storePlayMode } from "./playMode";
