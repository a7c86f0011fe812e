import { Navigate, Route, Routes } from "react-router";
import { LoginScreen } from "../features/auth/LoginScreen";
import { ResetScreen } from "../features/auth/ResetScreen";
import { ChampionsScreen } from "../features/champions/ChampionsScreen";
import { FriendsScreen } from "../features/friends/FriendsScreen";
import { PlayerScreen } from "../features/friends/PlayerScreen";
import { HomeScreen } from "../features/home/HomeScreen";
import { ChampionSelectScreen } from "../features/match/ChampionSelectScreen";
import { MatchLoadingScreen } from "../features/match/MatchLoadingScreen";
import { MatchRecapScreen } from "../features/match/MatchRecapScreen";
import { PlayScreen } from "../features/play/PlayScreen";
import { ProfileScreen } from "../features/profile/ProfileScreen";
import { SettingsScreen } from "../features/settings/SettingsScreen";
import { ShopScreen } from "../features/shop/ShopScreen";
import { MainFrame } from "./frame/MainFrame";
import { GuestOnly, RequireUser } from "./guards";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<GuestOnly><LoginScreen /></GuestOnly>} />
      <Route path="/reset" element={<GuestOnly><ResetScreen /></GuestOnly>} />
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
      <Route path="/match-loading" element={<RequireUser><MatchLoadingScreen /></RequireUser>} />
      <Route path="/match-recap" element={<RequireUser><MatchRecapScreen /></RequireUser>} />
      <Route element={<RequireUser><MainFrame /></RequireUser>}>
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
