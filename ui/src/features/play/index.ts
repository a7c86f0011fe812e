export { PlayScreen } from "./PlayScreen";
