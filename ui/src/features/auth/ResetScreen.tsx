import { useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link, useSearchParams } from "react-router";
import { BrandLogo } from "@/components/BrandLogo";
import { backend, isBackendRequired } from "@/lib/backend";
import { MazeBackground } from "@/components/MazeBackground";
import { PasswordField } from "./PasswordField";

type ResetErrorKey = "reset.errorShort" | "reset.errorMismatch" | "reset.errorGeneric" | "friends.backendRequired";
type ResetError = { key: ResetErrorKey } | { text: string };

function resetFailure(failure: unknown): ResetError {
  // The mock's refusal is a code, not a sentence: say what it means instead.
  if (isBackendRequired(failure)) return { key: "friends.backendRequired" };
  if (failure instanceof Error && failure.message) return { text: failure.message };
  return { key: "reset.errorGeneric" };
}

function ResetCard({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const card = useRef<HTMLDivElement>(null);
  return (
    <main className="login-root">
      <MazeBackground intensity={0.28} cellSize={34} stepMs={62} coveredBy={card} />
      <div ref={card} className="login-card">
        <BrandLogo variant="hero" />
        <h1 className="login-title">{t("reset.title")}</h1>
        {children}
      </div>
    </main>
  );
}

function SignInLink() {
  const { t } = useTranslation();
  return (
    <Link to="/login" className="login-submit">
      {t("login.signIn")}
    </Link>
  );
}

/** Sets a new password from the token of an e-mailed reset link. */
export function ResetScreen() {
  const { t } = useTranslation();
  const [searchParams] = useSearchParams();
  const token = searchParams.get("token")?.trim() ?? "";
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [done, setDone] = useState(false);
  const [error, setError] = useState<ResetError | null>(null);

  if (!token) {
    return (
      <ResetCard>
        <p className="login-error" role="alert">
          {t("reset.invalidLink")}
        </p>
        <SignInLink />
      </ResetCard>
    );
  }

  if (done) {
    return (
      <ResetCard>
        <p className="login-done" role="status">
          {t("reset.done")}
        </p>
        <SignInLink />
      </ResetCard>
    );
  }

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    if (password.length < 6) return setError({ key: "reset.errorShort" });
    if (confirm !== password) return setError({ key: "reset.errorMismatch" });
    setError(null);
    setSubmitting(true);
    try {
      await backend.resetPassword(token, password);
      setDone(true);
    } catch (failure) {
      setError(resetFailure(failure));
      setSubmitting(false);
    }
  };

  return (
    <ResetCard>
      <form className="login-form" onSubmit={(event) => void submit(event)}>
        <p className="login-hint login-hint-left">{t("reset.hint")}</p>
        <PasswordField
          label={t("reset.newPassword")}
          value={password}
          onChange={setPassword}
          autoComplete="new-password"
          autoFocus
        />
        <PasswordField label={t("reset.confirm")} value={confirm} onChange={setConfirm} autoComplete="new-password" />
        {error && (
          <div className="login-error" role="alert">
            {"key" in error ? t(error.key) : error.text}
          </div>
        )}
        <button type="submit" className="login-submit" disabled={submitting}>
          {t(submitting ? "reset.submitting" : "reset.submit")}
        </button>
      </form>
    </ResetCard>
  );
}
