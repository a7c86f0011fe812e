import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { BrandLogo } from "@/components/BrandLogo";
import { LANGUAGES, changeLanguage, useCurrentLanguage } from "@/i18n";
import { isBackendConfigured } from "@/lib/backend";
import { MazeBackground } from "@/components/MazeBackground";
import { ForgotPasswordDialog } from "./ForgotPasswordDialog";
import { loginFailure, registrationProblem, type LoginError, type LoginMode } from "./loginFailure";
import { PasswordField } from "./PasswordField";

const MAX_EMAIL_LENGTH = 254;

/** The row of language codes in the top right corner of the sign-in screen. */
function LanguageButtons() {
  const active = useCurrentLanguage();
  return (
    <div className="login-langs">
      {LANGUAGES.map(({ code, label }) => (
        <button
          key={code}
          type="button"
          className={`login-lang${code === active ? " active" : ""}`}
          title={label}
          aria-pressed={code === active}
          onClick={() => void changeLanguage(code)}
        >
          {code.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

/** Sign-in and registration on one card; a successful sign-in leaves through the guest-only guard. */
export function LoginScreen() {
  const { t } = useTranslation();
  const { signIn, register } = useAuth();
  const [mode, setMode] = useState<LoginMode>("signIn");
  const [email, setEmail] = useState("");
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<LoginError | null>(null);
  const [sending, setSending] = useState(false);
  const [forgotOpen, setForgotOpen] = useState(false);
  const card = useRef<HTMLFormElement>(null);

  const switchMode = (next: LoginMode) => {
    setMode(next);
    setError(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    if (mode === "signUp") {
      const problem = registrationProblem({ username, password, confirm });
      if (problem) return setError({ key: problem });
    }
    setError(null);
    setSending(true);
    try {
      if (mode === "signIn") await signIn(email.trim(), password);
      else await register(email.trim(), username.trim(), password);
    } catch (failure) {
      setError(loginFailure(failure, mode));
      setSending(false);
    }
  };

  return (
    <main className="login-root">
      <MazeBackground intensity={0.28} cellSize={34} stepMs={62} coveredBy={card} />
      <LanguageButtons />
      <form ref={card} className="login-card" onSubmit={(event) => void submit(event)}>
        <BrandLogo variant="hero" />
        <p className="login-tagline">{t(mode === "signIn" ? "login.tagline" : "login.taglineSignup")}</p>
        <div className="login-tabs" role="tablist">
          {(["signIn", "signUp"] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={mode === tab}
              className={`login-tab${mode === tab ? " active" : ""}`}
              onClick={() => switchMode(tab)}
            >
              {t(tab === "signIn" ? "login.signIn" : "login.signUp")}
            </button>
          ))}
        </div>
        <div className="login-field">
          <label className="login-label" htmlFor="login-email">
            {t("login.email")}
          </label>
          <input
            id="login-email"
            className="login-input"
            type="email"
            autoComplete="email"
            autoFocus
            required
            maxLength={MAX_EMAIL_LENGTH}
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
        </div>
        {mode === "signUp" && (
          <div className="login-field">
            <label className="login-label" htmlFor="login-username">
              {t("login.username")}
            </label>
            <input
              id="login-username"
              className="login-input"
              autoComplete="username"
              required
              value={username}
              onChange={(event) => setUsername(event.target.value)}
            />
          </div>
        )}
        <PasswordField
          label={t("login.password")}
          value={password}
          onChange={setPassword}
          autoComplete={mode === "signIn" ? "current-password" : "new-password"}
        />
        {mode === "signUp" && (
          <PasswordField
            label={t("login.confirmPassword")}
            value={confirm}
            onChange={setConfirm}
            autoComplete="new-password"
          />
        )}
        {error && (
          <div className="login-error" role="alert">
            {"key" in error ? t(error.key) : error.text}
          </div>
        )}
        <button type="submit" className="login-submit" disabled={sending}>
          {sending
            ? t(mode === "signIn" ? "login.signingIn" : "login.creating")
            : t(mode === "signIn" ? "login.signIn" : "login.signUp")}
        </button>
        <div className="login-links">
          {mode === "signIn" ? (
            <>
              <button type="button" className="link-btn" onClick={() => setForgotOpen(true)}>
                {t("forgot.trigger")}
              </button>
              {!isBackendConfigured && <p className="login-hint">{t("login.mockHint")}</p>}
            </>
          ) : (
            <p className="login-hint">{t("login.passwordHint")}</p>
          )}
        </div>
      </form>
      {forgotOpen && <ForgotPasswordDialog onClose={() => setForgotOpen(false)} />}
    </main>
  );
}
