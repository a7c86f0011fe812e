import type { ReactNode } from "react";
import { BrowserRouter } from "react-router";
import { ChatDockProvider } from "@/features/chat";
import { PartyProvider, usePartyContext } from "@/features/party";
import { LobbyMembersProvider, QueueProvider } from "@/features/queue";
import { AppRoutes } from "./AppRoutes";
import { DesktopNotices } from "./frame/DesktopNotices";
import { ShellRoutes } from "./frame/ShellRoutes";
import { TitleBar } from "./frame/TitleBar";
import { RouteErrorBoundary } from "./RouteErrorBoundary";
import { AuthProvider } from "@/lib/providers/AuthProvider";
import { NotificationProvider } from "@/lib/providers/NotificationProvider";
import { RealtimeProvider } from "@/lib/providers/RealtimeProvider";
import { ToastProvider } from "@/lib/providers/ToastProvider";

/** The party's members as the queue and the lobby read them. */
function PartyLobbyMembers({ children }: { children: ReactNode }) {
  const { party } = usePartyContext();
  return <LobbyMembersProvider members={party?.members ?? null}>{children}</LobbyMembersProvider>;
}

/** The page's state services, outermost first; each may use the ones around it. */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <AuthProvider>
      <RealtimeProvider>
        <ToastProvider>
          <NotificationProvider>
            <PartyProvider>
              <ChatDockProvider>
                <PartyLobbyMembers>
                  <QueueProvider>{children}</QueueProvider>
                </PartyLobbyMembers>
              </ChatDockProvider>
            </PartyProvider>
          </NotificationProvider>
        </ToastProvider>
      </RealtimeProvider>
    </AuthProvider>
  );
}

/** Everything inside the router: the title bar over the routed screen. */
export function AppRoot() {
  return (
    <div className="app-root">
      <DesktopNotices />
      <ShellRoutes />
      <TitleBar />
      <div className="app-body">
        <RouteErrorBoundary>
          <AppRoutes />
        </RouteErrorBoundary>
      </div>
    </div>
  );
}

export function App() {
  return (
    <AppProviders>
      <BrowserRouter>
        <AppRoot />
      </BrowserRouter>
    </AppProviders>
  );
}
