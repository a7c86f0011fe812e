import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { Modal } from "@/components/Modal";
import { backend } from "@/lib/backend";

export const REPORT_REASONS = ["harassment", "cheating", "toxic", "spam", "other"] as const;
type ReportReason = (typeof REPORT_REASONS)[number];
const DETAILS_MAX_LENGTH = 500;

interface ReportDialogProps {
  player: { id: string; username: string };
  onClose(): void;
  onFailure(error: unknown): void;
}

export function ReportDialog({ player, onClose, onFailure }: ReportDialogProps) {
  const { t } = useTranslation();
  const { push } = useToast();
  const [reason, setReason] = useState<ReportReason>("harassment");
  const [details, setDetails] = useState("");
  const [sending, setSending] = useState(false);
  const titleId = `friends-report-title-${player.id}`;

  const submit = async () => {
    setSending(true);
    try {
      const trimmed = details.trim();
      await backend.reportPlayer(player.id, reason, trimmed === "" ? null : trimmed);
      push({ kind: "success", message: t("friends.reported") });
      setReason("harassment");
      setDetails("");
      onClose();
    } catch (error) {
      onFailure(error);
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal
      backdropClassName="friends-report-backdrop"
      className="friends-report-modal"
      labelledBy={titleId}
      onDismiss={onClose}
    >
      <h2 id={titleId} className="friends-report-title">
        {t("friends.reportTitle", { name: player.username })}
      </h2>
      <div className="friends-report-reasons">
        {REPORT_REASONS.map((choice) => (
          <button
            key={choice}
            type="button"
            className={`friends-report-reason${choice === reason ? " active" : ""}`}
            aria-pressed={choice === reason}
            onClick={() => setReason(choice)}
          >
            {t(`friends.reason.${choice}`)}
          </button>
        ))}
      </div>
      <textarea
        className="input"
        rows={3}
        maxLength={DETAILS_MAX_LENGTH}
        value={details}
        placeholder={t("friends.reportDetails")}
        aria-label={t("friends.reportDetails")}
        onChange={(event) => setDetails(event.target.value)}
      />
      <div className="friends-report-actions">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className="friends-report-submit" disabled={sending} onClick={() => void submit()}>
          {t("friends.submitReport")}
        </button>
      </div>
    </Modal>
  );
}
