import { useTranslation } from "react-i18next";
import { Navigate, useLocation, useNavigate } from "react-router";
import { MatchDetails } from "@/components/MatchDetailsDialog";
import type { Match } from "@/lib/backend/types";

function readMatch(state: unknown): Match | null {
  if (typeof state !== "object" || state === null) return null;
  const match = (state as { matchResult?: Match }).matchResult;
  return match && Array.isArray(match.blueTeam) && Array.isArray(match.redTeam) ? match : null;
}

export function MatchRecapScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const match = readMatch(useLocation().state);
  if (!match) return <Navigate to="/play" replace />;
  return (
    <div className="mrecap-root">
      <div className="mrecap-frame">
        <MatchDetails match={match} />
        <div className="mrecap-actions">
          <button type="button" className="btn btn-primary" onClick={() => navigate("/play", { replace: true })}>
            {t("matchRecap.backToLobby")}
          </button>
        </div>
      </div>
    </div>
  );
}
