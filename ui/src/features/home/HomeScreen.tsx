import { useState } from "react";
import { useTranslation } from "react-i18next";
import { MatchDetailsDialog } from "@/components/MatchDetailsDialog";
import { OnboardingTour } from "@/components/OnboardingTour";
import type { Match } from "@/lib/backend/types";
import { GameFilesButton } from "@/features/gamefiles";
import { MazeBackground } from "@/components/MazeBackground";
import { useHomeFeed } from "./api/useHomeFeed";
import { ChampionSpotlight } from "./ChampionSpotlight";
import { DailyQuests } from "./DailyQuests";
import { LastMatchCard } from "./LastMatchCard";
import { NewsList } from "./NewsList";

export function HomeScreen() {
  const { t } = useTranslation();
  const { news, quests, champions, lastMatch } = useHomeFeed();
  const [openMatch, setOpenMatch] = useState<Match | null>(null);

  return (
    <div className="home-root">
      <section className="home-hero">
        <MazeBackground intensity={0.22} cellSize={30} stepMs={55} />
        <div className="home-hero-content">
          <h1 className="home-hero-title">{t("home.heroTitle")}</h1>
          <p className="home-hero-desc">{t("home.heroDesc")}</p>
          <div className="home-hero-actions">
            <GameFilesButton />
          </div>
        </div>
      </section>
      {quests.length > 0 && <DailyQuests quests={quests} />}
      {(lastMatch || champions.length > 0) && (
        <div className="home-pair">
          {lastMatch && <LastMatchCard match={lastMatch} onOpen={() => setOpenMatch(lastMatch)} />}
          {champions.length > 0 && <ChampionSpotlight champions={champions} />}
        </div>
      )}
      {news.length > 0 && <NewsList news={news} />}
      {openMatch && <MatchDetailsDialog match={openMatch} onClose={() => setOpenMatch(null)} />}
      <OnboardingTour />
    </div>
  );
}
