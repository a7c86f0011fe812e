import { Navigate, Route, Routes } from "react-router";
import { LoginScreen, ResetScreen } from "@/features/auth";
import { ChampionsScreen } from "@/features/champions";
import { FriendsScreen, PlayerScreen } from "@/features/friends";
import { HomeScreen } from "@/features/home";
import { ChampionSelectScreen, MatchLoadingScreen, MatchRecapScreen } from "@/features/match";
import { PlayScreen } from "@/features/play";
import { ProfileScreen } from "@/features/profile";
import { SettingsScreen } from "@/features/settings";
import { ShopScreen } from "@/features/shop";
import { MainFrame } from "./frame/MainFrame";
import { GuestOnly, RequireUser } from "./guards";

export function AppRoutes() {
  return (
    <Routes>
      <Route
        path="/login"
        element={
          <GuestOnly>
            <LoginScreen />
          </GuestOnly>
        }
      />
      <Route
        path="/reset"
        element={
          <GuestOnly>
            <ResetScreen />
          </GuestOnly>
        }
      />
      <Route
        path="/champion-select"
        element={
          <RequireUser>
            <div className="fullscreen-page">
              <ChampionSelectScreen />
            </div>
          </RequireUser>
        }
      />
      <Route
        path="/match-loading"
        element={
          <RequireUser>
            <MatchLoadingScreen />
          </RequireUser>
        }
      />
      <Route
        path="/match-recap"
        element={
          <RequireUser>
            <MatchRecapScreen />
          </RequireUser>
        }
      />
      <Route
        element={
          <RequireUser>
            <MainFrame />
          </RequireUser>
        }
      >
        <Route path="/home" element={<HomeScreen />} />
        <Route path="/play" element={<PlayScreen />} />
        <Route path="/shop" element={<ShopScreen />} />
        <Route path="/champions" element={<ChampionsScreen />} />
        <Route path="/friends" element={<FriendsScreen />} />
        <Route path="/players/:userId" element={<PlayerScreen />} />
        <Route path="/profile" element={<ProfileScreen />} />
        <Route path="/settings" element={<SettingsScreen />} />
      </Route>
      <Route path="*" element={<Navigate to="/home" replace />} />
    </Routes>
  );
}
