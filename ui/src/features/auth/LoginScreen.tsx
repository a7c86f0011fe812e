import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../app/providers/AuthProvider";
import { BrandLogo } from "../../components/BrandLogo";
import { LANGUAGES, changeLanguage } from "../../i18n";
import { errorCode, errorMessage, errorStatus, isBackendConfigured } from "../../lib/backend";
import { MazeBackground } from "../maze/MazeBackground";

type Mode = "signIn" | "signUp";
type LoginErrorKey =
  | "login.errorInvalidCredentials"
  | "login.errorGeneric"
  | "login.errorRateLimited"
  | "login.errorTaken"
  | "login.errorShortPassword"
  | "login.errorMismatch"
  | "login.errorShortUsername";
type LoginError = { key: LoginErrorKey } | { text: string };

const MAX_EMAIL_LENGTH = 254;

function failureText(error: unknown, mode: Mode): LoginError {
  switch (errorCode(error)) {
    case "unauthorized":
      return { key: mode === "signIn" ? "login.errorInvalidCredentials" : "login.errorGeneric" };
    case "rate_limited":
      return { key: "login.errorRateLimited" };
    case "conflict":
      return { key: "login.errorTaken" };
    case "bad_request": {
      const message = errorMessage(error);
      return message ? { text: message } : { key: "login.errorGeneric" };
    }
  }
  const status = errorStatus(error);
  if (status === 401 && mode === "signIn") return { key: "login.errorInvalidCredentials" };
  if (status === 429) return { key: "login.errorRateLimited" };
  if (status === 409) return { key: "login.errorTaken" };
  return { key: "login.errorGeneric" };
}

/** Sign-in and registration on one card; a successful sign-in leaves through the guest-only guard. */
export function LoginScreen() {
  const { t, i18n } = useTranslation();
  const { signIn, register } = useAuth();
  const [mode, setMode] = useState<Mode>("signIn");
  const [email, setEmail] = useState("");
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<LoginError | null>(null);
  const [sending, setSending] = useState(false);
  const activeLanguage = LANGUAGES.some(({ code }) => code === i18n.language) ? i18n.language : "en";

  const switchMode = (next: Mode) => {
    setMode(next);
    setError(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    if (mode === "signUp") {
      if (password.length < 6) return setError({ key: "login.errorShortPassword" });
      if (confirm !== password) return setError({ key: "login.errorMismatch" });
      if (username.trim().length < 3) return setError({ key: "login.errorShortUsername" });
    }
    setError(null);
    setSending(true);
    try {
      if (mode === "signIn") await signIn(email.trim(), password);
      else await register(email.trim(), username.trim(), password);
    } catch (failure) {
      setError(failureText(failure, mode));
      setSending(false);
    }
  };

  return (
    <div className="login-root">
      <MazeBackground intensity={0.28} cellSize={34} stepMs={62} />
      <div className="login-langs">
        {LANGUAGES.map(({ code, label }) => (
          <button
            key={code}
            type="button"
            className={`login-lang${code === activeLanguage ? " active" : ""}`}
            title={label}
            onClick={() => void changeLanguage(code)}
          >
            {code.toUpperCase()}
          </button>
        ))}
      </div>
      <form className="login-card" onSubmit={(event) => void submit(event)}>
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
        <label className="login-field">
          <span>{t("login.email")}</span>
          <input
            type="email"
            autoComplete="email"
            autoFocus
            required
            maxLength={MAX_EMAIL_LENGTH}
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
        </label>
        {mode === "signUp" && (
          <label className="login-field">
            <span>{t("login.username")}</span>
            <input
              autoComplete="username"
              required
              minLength={3}
              value={username}
              onChange={(event) => setUsername(event.target.value)}
            />
          </label>
        )}
        <label className="login-field">
          <span>{t("login.password")}</span>
          <input
            type="password"
            autoComplete={mode === "signIn" ? "current-password" : "new-password"}
            required
            minLength={mode === "signIn" ? 1 : 6}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        {mode === "signUp" && (
          <label className="login-field">
            <span>{t("login.confirmPassword")}</span>
            <input
              type="password"
              autoComplete="new-password"
              required
              value={confirm}
              onChange={(event) => setConfirm(event.target.value)}
            />
          </label>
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
        {mode === "signIn" && !isBackendConfigured && <p className="login-hint">{t("login.mockHint")}</p>}
        {mode === "signUp" && <p className="login-hint">{t("login.passwordHint")}</p>}
      </form>
    </div>
  );
}
