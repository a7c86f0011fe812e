import { screen, waitFor, within } from "@testing-library/react";
import { changeLanguage } from "@/i18n";
import { RequestError, backend } from "@/lib/backend";
import { renderApp } from "@/test/renderApp";
import { loginFailure, type LoginMode } from "./loginFailure";

afterEach(async () => {
  vi.restoreAllMocks();
  await changeLanguage("en");
});

describe("sign-in failure text", () => {
  it.each<[string, unknown, LoginMode, ReturnType<typeof loginFailure>]>([
    [
      "unauthorized on sign-in",
      new RequestError(401, { error: "unauthorized", message: "bad" }),
      "signIn",
      { key: "login.errorInvalidCredentials" },
    ],
    [
      "unauthorized on registration",
      new RequestError(401, { error: "unauthorized", message: "bad" }),
      "signUp",
      { key: "login.errorGeneric" },
    ],
    [
      "rate_limited whatever the status",
      new RequestError(400, { error: "rate_limited", message: "slow" }),
      "signIn",
      { key: "login.errorRateLimited" },
    ],
    ["conflict", new RequestError(400, { error: "conflict", message: "taken" }), "signUp", { key: "login.errorTaken" }],
    [
      "bad_request with a message",
      new RequestError(400, { error: "bad_request", message: "Email is not valid." }),
      "signUp",
      { text: "Email is not valid." },
    ],
    [
      "bad_request without one",
      new RequestError(400, { error: "bad_request" }),
      "signUp",
      { key: "login.errorGeneric" },
    ],
    [
      "401 without a body on sign-in",
      new RequestError(401, undefined),
      "signIn",
      { key: "login.errorInvalidCredentials" },
    ],
    ["401 without a body on registration", new RequestError(401, undefined), "signUp", { key: "login.errorGeneric" }],
    [
      "429 with an unknown code",
      new RequestError(429, { error: "slow_down" }),
      "signIn",
      { key: "login.errorRateLimited" },
    ],
    ["409 without a body", new RequestError(409, undefined), "signUp", { key: "login.errorTaken" }],
    [
      "a name of mixed scripts",
      new RequestError(400, { error: "bad_request", message: "mixes", reason: "username_mixed_scripts" }),
      "signUp",
      { key: "login.errorMixedScripts" },
    ],
    [
      "a name that looks like a taken one",
      new RequestError(409, { error: "conflict", message: "looks like", reason: "username_lookalike" }),
      "signUp",
      { key: "login.errorLookalike" },
    ],
    [
      "a reason the page does not know",
      new RequestError(409, { error: "conflict", message: "taken", reason: "toString" }),
      "signUp",
      { key: "login.errorTaken" },
    ],
    ["500", new RequestError(500, undefined), "signIn", { key: "login.errorGeneric" }],
    ["a network failure", new TypeError("Failed to fetch"), "signIn", { key: "login.errorGeneric" }],
  ])("%s", (_case, error, mode, expected) => {
    expect(loginFailure(error, mode)).toEqual(expected);
  });
});

async function openLogin() {
  const view = renderApp({ path: "/login" });
  await screen.findByRole("button", { name: "Sign in" });
  return view;
}

/** Fills the registration card with matching valid passwords and sends it. */
async function submitRegistration(view: Awaited<ReturnType<typeof openLogin>>, email: string, username: string) {
  await view.userEvent.click(screen.getByRole("tab", { name: "Create account" }));
  await view.userEvent.type(screen.getByLabelText("Email"), email);
  await view.userEvent.type(screen.getByLabelText("Username"), username);
  await view.userEvent.type(screen.getByLabelText("Password"), "secret1");
  await view.userEvent.type(screen.getByLabelText("Confirm password"), "secret1");
  await view.userEvent.click(screen.getByRole("button", { name: "Create account" }));
}

describe("sign-in screen", () => {
  it("starts on sign-in with empty fields, the e-mail focused, the forgot link and the mock hint", async () => {
    await openLogin();
    expect(screen.getByLabelText("Email")).toHaveFocus();
    expect(screen.getByLabelText("Email")).toHaveValue("");
    expect(screen.getByLabelText("Password")).toHaveValue("");
    expect(screen.getByRole("button", { name: "Forgot password?" })).toBeInTheDocument();
    expect(screen.getByText("Mock: any credentials work if no backend is configured.")).toBeInTheDocument();
  });

  it("checks a registration before sending it, in order", async () => {
    const register = vi.spyOn(backend, "register");
    const view = await openLogin();
    await view.userEvent.click(screen.getByRole("tab", { name: "Create account" }));
    expect(screen.getByText("Password must be 6+ characters.")).toBeInTheDocument();
    await view.userEvent.type(screen.getByLabelText("Email"), "new@quillmere.test");
    await view.userEvent.type(screen.getByLabelText("Username"), "ab");
    await view.userEvent.type(screen.getByLabelText("Password"), "12345");
    await view.userEvent.type(screen.getByLabelText("Confirm password"), "54321");
    const submit = screen.getByRole("button", { name: "Create account" });

    await view.userEvent.click(submit);
    expect(screen.getByRole("alert")).toHaveTextContent("Password must be at least 6 characters.");
    await view.userEvent.type(screen.getByLabelText("Password"), "6");
    await view.userEvent.click(submit);
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords don't match.");
    await view.userEvent.clear(screen.getByLabelText("Confirm password"));
    await view.userEvent.type(screen.getByLabelText("Confirm password"), "123456");
    await view.userEvent.click(submit);
    expect(screen.getByRole("alert")).toHaveTextContent("Username must be at least 3 characters.");
    expect(register).not.toHaveBeenCalled();
  });

  it("sends a registration trimmed and opens home", async () => {
    const register = vi.spyOn(backend, "register");
    const view = await openLogin();
    await submitRegistration(view, "  new@quillmere.test ", "  Ivy  ");
    expect(await screen.findByRole("button", { name: "Creating…" })).toBeDisabled();
    expect(register).toHaveBeenCalledWith("new@quillmere.test", "Ivy", "secret1");
    await waitFor(() => expect(view.currentPath()).toBe("/home"));
  });

  it("names a refused look-alike user name in the player's language", async () => {
    vi.spyOn(backend, "register").mockRejectedValue(
      new RequestError(409, { error: "conflict", message: "looks like", reason: "username_lookalike" }),
    );
    const view = await openLogin();
    await submitRegistration(view, "ivy@quillmere.test", "Ivу");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "That username looks too much like one that's already taken.",
    );
    await view.userEvent.click(screen.getByRole("button", { name: "DE" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Dieser Benutzername sieht einem bereits vergebenen zu ähnlich.",
    );
  });

  it("says so when no account matches, keeping what was typed", async () => {
    vi.spyOn(backend, "signIn").mockRejectedValue(new RequestError(401, undefined));
    const view = await openLogin();
    await view.userEvent.type(screen.getByLabelText("Email"), "who@quillmere.test");
    await view.userEvent.type(screen.getByLabelText("Password"), "wrong");
    await view.userEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "No account matches that email and password. Create one first?",
    );
    expect(screen.getByLabelText("Email")).toHaveValue("who@quillmere.test");
    expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();

    await view.userEvent.click(screen.getByRole("tab", { name: "Create account" }));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("shows and hides a password with its eye button", async () => {
    const view = await openLogin();
    const password = screen.getByLabelText("Password");
    expect(password).toHaveAttribute("type", "password");
    await view.userEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(password).toHaveAttribute("type", "text");
    await view.userEvent.click(screen.getByRole("button", { name: "Hide password" }));
    expect(password).toHaveAttribute("type", "password");
  });

  it("keeps the fields and the error when the language changes", async () => {
    vi.spyOn(backend, "signIn").mockRejectedValue(new RequestError(429, undefined));
    const view = await openLogin();
    await view.userEvent.type(screen.getByLabelText("Email"), "me@quillmere.test");
    await view.userEvent.type(screen.getByLabelText("Password"), "pw");
    await view.userEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await screen.findByRole("alert");
    await view.userEvent.click(screen.getByRole("button", { name: "FR" }));
    expect(await screen.findByRole("button", { name: "FR" })).toHaveClass("active");
    expect(screen.getByRole("alert")).not.toHaveTextContent("Too many attempts");
    expect(screen.getByDisplayValue("me@quillmere.test")).toBeInTheDocument();
  });
});

describe("forgot-password dialog", () => {
  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject(new RequestError(500, undefined))],
  ])("reports the link as sent when the request %s", async (_case, answer) => {
    const forgot = vi.spyOn(backend, "forgotPassword").mockImplementation(answer);
    const view = await openLogin();
    await view.userEvent.click(screen.getByRole("button", { name: "Forgot password?" }));
    const dialog = screen.getByRole("dialog", { name: "Reset password" });
    const email = within(dialog).getByLabelText("Email");
    expect(email).toHaveFocus();
    const send = within(dialog).getByRole("button", { name: "Send reset link" });
    await view.userEvent.type(email, "ab");
    expect(send).toBeDisabled();
    await view.userEvent.type(email, "c@x.io");
    await view.userEvent.click(send);

    expect(
      await within(dialog).findByText("If that email is registered, a reset link is on its way."),
    ).toBeInTheDocument();
    expect(forgot).toHaveBeenCalledWith("abc@x.io");
    await view.userEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("closes on cancel and on a click outside, but not on a click inside", async () => {
    const view = await openLogin();
    await view.userEvent.click(screen.getByRole("button", { name: "Forgot password?" }));
    await view.userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await view.userEvent.click(screen.getByRole("button", { name: "Forgot password?" }));
    const dialog = screen.getByRole("dialog");
    await view.userEvent.click(within(dialog).getByText("Reset password"));
    expect(dialog).toBeInTheDocument();
    await view.userEvent.click(dialog.parentElement!);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});
