import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { changeLanguage, currentLanguage, isLanguageCode, LANGUAGE_CODES, translate } from "@/i18n";
import { backend } from "@/lib/backend";
import { errorMessage, isBackendRequired } from "@/lib/backend/errors";
import { Field, FormDialog } from "@/components/FormDialog";

export const BIO_MAX_LENGTH = 280;
export const REGIONS = ["eu", "na", "ap"] as const;

/** Keeps a stored value only when the list offers it, so the field never shows a choice it cannot send. */
function known(value: string | undefined, options: readonly string[]): string {
  return value !== undefined && options.includes(value) ? value : "";
}

export function EditProfileDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { user, updateUser } = useAuth();
  const toast = useToast();
  const [bio, setBio] = useState(() => (user?.bio ?? "").slice(0, BIO_MAX_LENGTH));
  const [region, setRegion] = useState(() => known(user?.region, REGIONS));
  const [language, setLanguage] = useState(() => known(user?.language, LANGUAGE_CODES));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const save = async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      const updated = await backend.editProfile({ bio, region, language });
      updateUser(updated);
      if (isLanguageCode(updated.language) && updated.language !== currentLanguage()) {
        await changeLanguage(updated.language);
      }
      // Read after the switch, so that the notice speaks the language the player just chose.
      toast.push({ kind: "success", message: translate("profileEdit.saved") });
      onClose();
    } catch (failure) {
      setError(
        isBackendRequired(failure)
          ? t("friends.backendRequired")
          : (errorMessage(failure) ?? t("profileEdit.errorGeneric")),
      );
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <FormDialog
      eyebrow={t("nav.profile")}
      title={t("profileEdit.title")}
      error={error}
      onClose={onClose}
      onSubmit={() => void save()}
      submitLabel={saving ? "…" : t("common.save")}
      submitDisabled={saving}
    >
      <Field
        label={t("profileEdit.bio")}
        aside={
          <span className="mdl-counter">
            {bio.length}/{BIO_MAX_LENGTH}
          </span>
        }
      >
        {(id) => (
          <textarea
            id={id}
            className="mdl-input"
            value={bio}
            maxLength={BIO_MAX_LENGTH}
            placeholder={t("profileEdit.bioPlaceholder")}
            onChange={(event) => setBio(event.target.value.slice(0, BIO_MAX_LENGTH))}
          />
        )}
      </Field>
      <Field label={t("profileEdit.region")}>
        {(id) => (
          <select id={id} className="mdl-input" value={region} onChange={(event) => setRegion(event.target.value)}>
            <option value="">{t("profileEdit.none")}</option>
            {REGIONS.map((code) => (
              <option key={code} value={code}>
                {t(`settings.regionOptions.${code}`)}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label={t("profileEdit.language")}>
        {(id) => (
          <select id={id} className="mdl-input" value={language} onChange={(event) => setLanguage(event.target.value)}>
            <option value="">{t("profileEdit.none")}</option>
            {LANGUAGE_CODES.map((code) => (
              <option key={code} value={code}>
                {code.toUpperCase()}
              </option>
            ))}
          </select>
        )}
      </Field>
    </FormDialog>
  );
}
