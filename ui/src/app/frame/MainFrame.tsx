import { Outlet, useLocation } from "react-router";
import { IconPickerProvider } from "@/components/IconPicker";
import { ChatDock } from "@/features/chat";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useChatWatcher } from "./useChatWatcher";
import { useFriendRequestWatcher } from "./useFriendRequestWatcher";

export function MainFrame() {
  const incomingRequests = useFriendRequestWatcher();
  const threads = useChatWatcher();
  const unreadMessages = threads.reduce((sum, thread) => sum + thread.unreadCount, 0);
  const { pathname } = useLocation();

  return (
    <IconPickerProvider>
      <div className="shell">
        <Sidebar friendsBadge={incomingRequests.length + unreadMessages} />
        <div className="shell-main">
          <TopBar />
          <main className="shell-content">
            {/* A new key per path restarts the fade-in of the routed screen. */}
            <div className="route-fade" key={pathname}>
              <Outlet />
            </div>
          </main>
        </div>
      </div>
      <ChatDock />
    </IconPickerProvider>
  );
}
