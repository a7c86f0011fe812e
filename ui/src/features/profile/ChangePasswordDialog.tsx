import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import { errorMessage, errorStatus, isBackendRequired } from "@/lib/backend/errors";
import { Field, FormDialog } from "@/components/FormDialog";

export const MIN_PASSWORD_LENGTH = 6;

export function ChangePasswordDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const toast = useToast();
  const [currentPassword, setCurrentPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const save = async () => {
    if (newPassword.length < MIN_PASSWORD_LENGTH) {
      setError(t("account.errorShortPassword"));
      return;
    }
    if (newPassword !== confirmation) {
      setError(t("account.errorMismatch"));
      return;
    }
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      await backend.changePassword(currentPassword, newPassword);
      toast.push({ kind: "success", message: t("account.passwordUpdated") });
      setCurrentPassword("");
      setNewPassword("");
      setConfirmation("");
      onClose();
    } catch (failure) {
      if (isBackendRequired(failure)) setError(t("friends.backendRequired"));
      // The server answers a wrong current password with 403: a 401 would mean an expired sign-in.
      else if (errorStatus(failure) === 403) setError(t("account.errorWrongPassword"));
      else setError(errorMessage(failure) ?? t("account.errorGeneric"));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <FormDialog
      eyebrow={t("nav.profile")}
      title={t("account.changePassword")}
      error={error}
      onClose={onClose}
      onSubmit={() => void save()}
      submitLabel={saving ? "…" : t("common.save")}
      submitDisabled={saving}
    >
      <Field label={t("account.currentPassword")}>
        {(id) => (
          <input
            id={id}
            className="mdl-input"
            type="password"
            autoComplete="current-password"
            autoFocus
            value={currentPassword}
            onChange={(event) => setCurrentPassword(event.target.value)}
          />
        )}
      </Field>
      <Field label={t("account.newPassword")}>
        {(id) => (
          <>
            <input
              id={id}
              className="mdl-input"
              type="password"
              autoComplete="new-password"
              value={newPassword}
              onChange={(event) => setNewPassword(event.target.value)}
            />
            <span className="mdl-hint">{t("account.passwordRule")}</span>
          </>
        )}
      </Field>
      <Field label={t("login.confirmPassword")}>
        {(id) => (
          <input
            id={id}
            className="mdl-input"
            type="password"
            autoComplete="new-password"
            value={confirmation}
            onChange={(event) => setConfirmation(event.target.value)}
          />
        )}
      </Field>
    </FormDialog>
  );
}
