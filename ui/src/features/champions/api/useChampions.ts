import { backend } from "@/lib/backend";
import type { Champion } from "@/lib/backend/types";
import { useQuery, type Query, type QueryOptions } from "@/lib/useQuery";

/** Every champion, with whether the user owns it and their mastery of it. */
export function useChampions(options?: QueryOptions): Query<Champion[]> {
  return useQuery(["champions"], () => backend.getChampions(), options);
}
