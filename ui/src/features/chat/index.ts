export { ChatDock } from "./ChatDock";
export { ChatDockProvider, useChatDock } from "./ChatDockProvider";
