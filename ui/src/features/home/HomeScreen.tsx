import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../app/providers/AuthProvider";
import { MatchDetailsDialog } from "../../components/MatchDetailsDialog";
import { OnboardingTour } from "../../components/OnboardingTour";
import { backend } from "../../lib/backend";
import type { Match } from "../../lib/backend/types";
import { GameFilesButton } from "../gamefiles";
import { MazeBackground } from "../maze/MazeBackground";
import { ChampionSpotlight } from "./ChampionSpotlight";
import { DailyQuests } from "./DailyQuests";
import { LastMatchCard } from "./LastMatchCard";
import { NewsList } from "./NewsList";

/** A list fetched once on entry; empty until it arrives, and empty for good when it fails. */
function useList<T>(load: (() => Promise<T[]>) | null): T[] {
  const [items, setItems] = useState<T[]>([]);
  useEffect(() => {
    if (!load) return;
    let current = true;
    load().then(
      (loaded) => {
        if (current) setItems(loaded);
      },
      () => {
        // A section that could not load is simply left out.
      },
    );
    return () => {
      current = false;
    };
  }, [load]);
  return items;
}

const loadNews = () => backend.getNews();
const loadQuests = () => backend.getDailyQuests();
const loadChampions = () => backend.getChampions();
const loadRecentMatches = () => backend.getRecentMatches();

export function HomeScreen() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const news = useList(loadNews);
  const quests = useList(loadQuests);
  const champions = useList(loadChampions);
  const matches = useList(user ? loadRecentMatches : null);
  const [openMatch, setOpenMatch] = useState<Match | null>(null);
  const lastMatch = matches[0];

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
