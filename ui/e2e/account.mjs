// Signing in and registering through the sign-in card, as a player would. The steps start on the card as it is
// shown (in whichever language), so that the scripts decide how they get there; only the last one opens it itself.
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
  await page.getByRole("dialog", { name: "Welcome to Quillmere" }).getByRole("button", { name: "Skip" }).click({ timeout: timeoutMs });
}

/** Signs in from the sign-in page in a fresh browser profile and leaves the player on Home, past the tour. */
export async function signInAndSkipTour(page, baseUrl, account, timeoutMs) {
  await page.goto(`${baseUrl}/login`);
  await signIn(page, account, timeoutMs);
  await skipWelcomeTour(page, timeoutMs);
}
