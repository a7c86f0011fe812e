export { FriendsScreen } from "./FriendsScreen";
export { PlayerScreen } from "./PlayerScreen";
