// Signing in and registering through the sign-in card, as a player would: in a browser page (Playwright) or in
// the launcher (WebDriver). The steps start on the card as it is shown (in whichever language), so that the
// scripts decide how they get there; only signInAndSkipTour opens it itself. And a player who is not on screen,
// who uses the backend's API alone.
import { By, until } from "selenium-webdriver";
import { clickWhenShown, pathname, shown, shownWithText } from "./launcher.mjs";
import { check } from "./runner.mjs";

/** Waits for the frame a player sees once signed in, which always opens on Home. */
async function waitForHome(page, email, timeoutMs) {
  await page.locator(".shell").waitFor({ timeout: timeoutMs });
  check(new URL(page.url()).pathname === "/home", `${email}: signing in should open /home, not ${page.url()}`);
}

/** Signs in; the mock backend takes any password. */
export async function signIn(page, { email, password = "any-password" }, timeoutMs) {
  await page.getByLabel(/^(Email|E-mail)$/).fill(email);
  await page.locator('input[type="password"]').first().fill(password);
  await page.locator(".login-submit").click();
  await waitForHome(page, email, timeoutMs);
}

/** Opens the card's Create account tab and fills it in, leaving the submission to the caller. */
export async function fillRegistration(page, { email, username, password, confirmation = password }) {
  await page.getByRole("tab", { name: "Create account" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Username").fill(username);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByLabel("Confirm password").fill(confirmation);
}

/** Registers a new account and waits until it is signed in. */
export async function register(page, account, timeoutMs) {
  await fillRegistration(page, account);
  await page.getByRole("button", { name: "Create account" }).click();
  await waitForHome(page, account.email, timeoutMs);
}

/** The welcome tour opens on a player's first sign-in in a browser profile. */
export async function skipWelcomeTour(page, timeoutMs) {
  await page
    .getByRole("dialog", { name: "Welcome to Quillmere" })
    .getByRole("button", { name: "Skip" })
    .click({ timeout: timeoutMs });
}

/** Signs in from the sign-in page in a fresh browser profile and leaves the player on Home, past the tour. */
export async function signInAndSkipTour(page, baseUrl, account, timeoutMs) {
  await page.goto(`${baseUrl}/login`);
  await signIn(page, account, timeoutMs);
  await skipWelcomeTour(page, timeoutMs);
}

// The same steps in the launcher, through WebDriver. The card's fields are found by their ids and order, which do
// not change with the language.

/** Waits for the frame a player sees once signed in, which always opens on Home. */
async function waitForDrivenHome(driver, email, timeoutMs) {
  await shown(driver, ".shell", timeoutMs);
  const path = await pathname(driver);
  check(path === "/home", `${email}: signing in should open /home, not ${path}`);
}

async function fillDriven(driver, css, text, timeoutMs) {
  const field = await shown(driver, css, timeoutMs);
  await field.clear();
  await field.sendKeys(text);
}

/** Signs in from the card as it is shown. */
export async function signInDriven(driver, { email, password = "any-password" }, timeoutMs) {
  await fillDriven(driver, "#login-email", email, timeoutMs);
  await fillDriven(driver, '.login-card input[type="password"]', password, timeoutMs);
  await clickWhenShown(driver, ".login-submit", undefined, timeoutMs);
  await waitForDrivenHome(driver, email, timeoutMs);
}

/** Registers a new account through the card's Create account tab and waits until it is signed in. */
export async function registerDriven(driver, { email, username, password }, timeoutMs) {
  await clickWhenShown(driver, '.login-tab:not([aria-selected="true"])', undefined, timeoutMs);
  await fillDriven(driver, "#login-email", email, timeoutMs);
  await fillDriven(driver, "#login-username", username, timeoutMs);
  const [passwordField, confirmationField] = await driver.findElements(By.css('.login-card input[type="password"]'));
  await passwordField.sendKeys(password);
  await confirmationField.sendKeys(password);
  await clickWhenShown(driver, ".login-submit", undefined, timeoutMs);
  await waitForDrivenHome(driver, email, timeoutMs);
}

/** The welcome tour opens on a player's first sign-in in a launcher's storage. */
export async function skipWelcomeTourDriven(driver, timeoutMs) {
  // A click that lands while the dialog is still coming in can be lost; Skip is pressed again until it closes.
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const skip = await shownWithText(driver, '[role="dialog"] button', "Skip", Math.max(deadline - Date.now(), 1));
    await skip.click().catch(() => {});
    const closed = await driver.wait(until.stalenessOf(skip), 2000).then(
      () => true,
      () => false,
    );
    if (closed) return;
    check(Date.now() < deadline, "the welcome tour stayed open");
  }
}

/** A new player's first start of a launcher: the card shown, an account registered, the welcome tour skipped. */
export async function registerNewPlayerDriven(driver, account, timeoutMs) {
  await shown(driver, ".login-card", timeoutMs);
  await registerDriven(driver, account, timeoutMs);
  await skipWelcomeTourDriven(driver, timeoutMs);
}

// A player who is not on screen: the same backend, called from here as the page would call it.

/** Registers `account` through the backend's API and resolves with `call(method, path, body)` in its name. */
export async function registerThroughApi(apiBaseUrl, account) {
  const call = async (method, path, body, token) => {
    const headers = token ? { Authorization: `Bearer ${token}` } : {};
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const response = await fetch(apiBaseUrl + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    check(response.ok, `${account.username}: ${method} ${path} answered ${response.status} ${text}`);
    return text ? JSON.parse(text) : undefined;
  };
  const { token, user } = await call("POST", "/auth/register", account);
  return { user, call: (method, path, body) => call(method, path, body, token) };
}
