import { backend } from "../../../lib/backend";
import type { Friend } from "../../../lib/backend/types";
import { useQuery, type Query, type QueryOptions } from "../../../lib/useQuery";

/** The user's friends with their presence. */
export function useFriends(options?: QueryOptions): Query<Friend[]> {
  return useQuery(["friends"], () => backend.getFriends(), options);
}
