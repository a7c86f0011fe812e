import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { formatDuration } from "@/lib/formatDuration";
import { useQueue } from "./QueueProvider";
import { useMatchFoundNavigation } from "./useMatchFoundNavigation";

/** The queue's phase in the top bar, so that it stays in view on every screen. */
export function QueueIndicator() {
  const { t } = useTranslation();
  const { state, queueElapsedSec, matchElapsedSec, cancel } = useQueue();
  useMatchFoundNavigation();
  switch (state.phase) {
    case "idle":
      return null;
    case "queued":
      return (
        <div className="qi queueing">
          <span className="qi-dot" aria-hidden="true" />
          <Link to="/play" className="qi-link">
            {t("play.inQueue")} · <span className="qi-time">{formatDuration(queueElapsedSec)}</span>
          </Link>
          <button
            type="button"
            className="qi-cancel"
            title={t("common.cancel")}
            aria-label={t("common.cancel")}
            onClick={() => void cancel()}
          >
            ×
          </button>
        </div>
      );
    case "match_found":
      return (
        <div className="qi found">
          <span className="qi-dot" aria-hidden="true" />
          {t("play.matchFound")}
        </div>
      );
    case "in_match":
      return (
        <div className="qi in-match">
          <span className="qi-dot" aria-hidden="true" />
          <Link to="/play" className="qi-link">
            {t("play.inMatch")} · <span className="qi-time">{formatDuration(matchElapsedSec)}</span>
          </Link>
        </div>
      );
  }
}
