import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "@/components/Modal";
import { backend } from "@/lib/backend";

const MAX_EMAIL_LENGTH = 254;
const MIN_EMAIL_LENGTH = 3;

/**
 * Asks for a reset link. It always ends by saying a link is on its way, whatever the answer, so that it
 * never tells anyone whether an address has an account.
 */
export function ForgotPasswordDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const titleId = useId();
  const emailId = useId();
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const trimmed = email.trim();

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (sending || trimmed.length < MIN_EMAIL_LENGTH) return;
    setSending(true);
    try {
      await backend.forgotPassword(trimmed);
    } catch {
      // Deliberately not shown: see above.
    }
    setSent(true);
  };

  return (
    <Modal backdropClassName="fpm-backdrop" className="fpm-modal" labelledBy={titleId} onDismiss={onClose}>
      <h3 id={titleId} className="fpm-title">
        {t("forgot.title")}
      </h3>
      {sent ? (
        <>
          <p className="fpm-hint" role="status">
            {t("forgot.sent")}
          </p>
          <div className="fpm-actions">
            <button type="button" className="btn btn-primary" autoFocus onClick={onClose}>
              {t("common.close")}
            </button>
          </div>
        </>
      ) : (
        <form className="fpm-form" onSubmit={(event) => void send(event)}>
          <p className="fpm-hint">{t("forgot.hint")}</p>
          <div className="field">
            <label className="field-label" htmlFor={emailId}>
              {t("login.email")}
            </label>
            <input
              id={emailId}
              className="input"
              type="email"
              autoComplete="email"
              autoFocus
              required
              maxLength={MAX_EMAIL_LENGTH}
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </div>
          <div className="fpm-actions">
            <button type="button" className="btn btn-secondary" onClick={onClose}>
              {t("common.cancel")}
            </button>
            <button type="submit" className="btn btn-primary" disabled={sending || trimmed.length < MIN_EMAIL_LENGTH}>
              {sending ? "…" : t("forgot.send")}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
