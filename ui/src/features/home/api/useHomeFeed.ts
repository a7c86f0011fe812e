import { useAuth } from "@/lib/providers/AuthProvider";
import { backend } from "@/lib/backend";
import type { Champion, DailyQuest, Match, NewsItem } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { useChampions } from "@/features/champions";

export interface HomeFeed {
  news: NewsItem[];
  quests: DailyQuest[];
  champions: Champion[];
  lastMatch: Match | undefined;
}

/** The home screen's sections, each fetched once on entry: empty until it arrives, and empty for good when it fails. */
export function useHomeFeed(): HomeFeed {
  const { user } = useAuth();
  const news = useQuery(["news"], () => backend.getNews());
  const quests = useQuery(["dailyQuests"], () => backend.getDailyQuests());
  const champions = useChampions();
  const matches = useQuery(["recentMatches"], () => backend.getRecentMatches(), { enabled: user !== null });
  return {
    news: news.data ?? [],
    quests: quests.data ?? [],
    champions: champions.data ?? [],
    lastMatch: matches.data?.[0],
  };
}
