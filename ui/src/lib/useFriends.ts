import { backend } from "./backend";
import type { Friend } from "./backend/types";
import { useQuery, type Query, type QueryOptions } from "./useQuery";

/** The user's friends with their presence. */
export function useFriends(options?: QueryOptions): Query<Friend[]> {
  return useQuery(["friends"], () => backend.getFriends(), options);
}
