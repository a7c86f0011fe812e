import { configure, screen, waitFor, within } from "@testing-library/react";
import i18n from "@/i18n";
import { installFakeShell } from "@/test/fakeShell";
import { renderApp, testUser } from "@/test/renderApp";

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;
const HOME_FOLDER = "/home/player/.local/share/com.quillmere.launcher/client";
const CHOOSER_TITLE = "Choose a folder for the Quillmere game files";

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(async () => {
  delete window.__QUILLMERE__;
  await i18n.changeLanguage("en");
});

const resolves = (value: unknown) => () => Promise.resolve(value);
const rejects = (value: unknown) => () => Promise.reject(value);
const installed = resolves({ state: { kind: "installed", version: "1.4.0" } });

/** Settings inside the shell, the game installed in the default folder; answers further calls as `script` says. */
async function openSettings(script: (shell: ReturnType<typeof installFakeShell>) => void = () => {}) {
  const shell = installFakeShell();
  shell.answer("patcher_location", resolves({ path: HOME_FOLDER, is_default: true }));
  shell.answer("patcher_status", installed);
  script(shell);
  const app = renderApp({ path: "/settings", user: testUser() });
  const card = (await screen.findByRole("heading", { name: "Game files" })).closest("section")!;
  await within(card).findByText(HOME_FOLDER);
  return { shell, app, card: within(card) };
}

const changeButton = () => screen.getByRole("button", { name: "Change…" });
const uninstallButton = () => screen.getByRole("button", { name: "Uninstall" });

describe("game files in settings", () => {
  it("shows nothing outside the desktop app", async () => {
    renderApp({ path: "/settings", user: testUser() });
    await screen.findByRole("heading", { name: "Settings" });
    expect(screen.queryByRole("heading", { name: "Game files" })).toBeNull();
  });

  it("marks the default folder, and says so when the launcher cannot tell where the game is", async () => {
    const { card } = await openSettings();
    expect(card.getByText("Default")).toBeInTheDocument();

    delete window.__QUILLMERE__;
    const shell = installFakeShell();
    shell.answer("patcher_location", rejects("io: settings unreadable"));
    renderApp({ path: "/settings", user: testUser() });
    expect(
      await screen.findByText("The launcher could not tell where the game is. Restart the launcher to try again."),
    ).toBeInTheDocument();
  });

  it("moves the game: chooser, progress, the new folder shown and the status asked for again", async () => {
    let move!: ReturnType<ReturnType<typeof installFakeShell>["hold"]>;
    const { shell, app, card } = await openSettings((shell) => {
      move = shell.hold("patcher_move");
      shell.answer("patcher_location", resolves({ path: "/mnt/games/quillmere", is_default: false }));
      shell.answer("patcher_status", installed);
    });

    await app.userEvent.click(changeButton());
    expect(shell.argsOf("patcher_move")).toEqual([{ title: CHOOSER_TITLE }]);
    expect(card.getByRole("status")).toHaveTextContent("Choose a folder in the window that opened.");
    expect(changeButton()).toBeDisabled();
    expect(uninstallButton()).toBeDisabled();

    await shell.emit("patcher:move_progress", { bytes_done: 512 * MIB, bytes_total: 2 * GIB });
    expect(card.getByRole("status")).toHaveTextContent("Moving the game files… 512 MB of 2 GB");
    expect(card.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "25");
    // A patcher that cannot yet tell the size must not show a broken bar.
    await shell.emit("patcher:move_progress", { bytes_done: 0, bytes_total: 0 });
    expect(card.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "0");

    const statusAsked = shell.calls.filter((call) => call === "patcher_status").length;
    await move.resolve({ moved: true, path: "/mnt/games/quillmere", adopted: false });
    expect(card.getByRole("status")).toHaveTextContent("The game files are now in /mnt/games/quillmere.");
    expect(await card.findByText("/mnt/games/quillmere", { selector: "code" })).toBeInTheDocument();
    expect(card.queryByText("Default")).toBeNull();
    expect(card.queryByRole("progressbar")).toBeNull();
    expect(changeButton()).toBeEnabled();
    await waitFor(() => expect(shell.calls.filter((call) => call === "patcher_status").length).toBe(statusAsked + 1));
  });

  it.each([
    [
      "a folder that already holds the game",
      { moved: true, path: "/mnt/old/quillmere", adopted: true },
      "The game already in /mnt/old/quillmere is used as it is; the previous folder was left as it was.",
    ],
    ["a closed chooser", { moved: false }, "No folder was chosen; the game stays where it is."],
  ])("says what happened after %s", async (_case, answer, text) => {
    const { shell, app, card } = await openSettings((shell) => shell.answer("patcher_move", resolves(answer)));
    await app.userEvent.click(changeButton());
    expect(await card.findByRole("status")).toHaveTextContent(text);
    expect(shell.calls.filter((call) => call === "patcher_move")).toHaveLength(1);
  });

  it.each([
    [
      { reason: "busy", message: "wait" },
      "The game files are in use by an installation, a move or an uninstall. Wait for it to finish, then try again.",
    ],
    [
      { reason: "not_empty", message: "choose another", path: "/home/player/Documents" },
      "/home/player/Documents already holds other files. Choose an empty folder, or one that holds the game.",
    ],
    [
      { reason: "same_folder", message: "pick elsewhere" },
      "The game is already in that folder. Choose a folder outside the current one.",
    ],
    [
      { reason: "no_space", message: "free space", needed_bytes: 3 * GIB, free_bytes: 1536 * MIB },
      "Not enough space there: 3 GB needed, 1.5 GB free. Free some space or choose another disk.",
    ],
    [
      { reason: "not_writable", message: "permissions", path: "/opt/games" },
      "The launcher cannot write to /opt/games. Choose a folder of your own, or allow writing there.",
    ],
    [
      { reason: "not_installed", message: "install first" },
      "The game isn't installed, so there is nothing to uninstall.",
    ],
    [
      { reason: "invalid", message: "bad title" },
      "The launcher could not take that request. Restart the launcher and try again.",
    ],
    [
      { reason: "io", message: "Could not copy maps/arena.pak: input/output error. Check the disk and try again." },
      "That did not work: Could not copy maps/arena.pak: input/output error. Check the disk and try again.",
    ],
    // A shell without the command answers with a plain text; a newer one may give a reason this page does not know.
    ["command patcher_move not found", "That did not work: command patcher_move not found"],
    [{ reason: "quota", message: "Over your quota." }, "That did not work: Over your quota."],
    [{ reason: "no_space" }, "Not enough space there: 0 B needed, 0 B free."],
  ])("refuses a move %j in words that say what to do", async (refusal, text) => {
    const { app, card } = await openSettings((shell) => shell.answer("patcher_move", rejects(refusal)));
    await app.userEvent.click(changeButton());
    expect(await card.findByRole("alert")).toHaveTextContent(text);
    expect(changeButton()).toBeEnabled();
  });

  it("writes a refusal in the interface language", async () => {
    await i18n.changeLanguage("de");
    const shell = installFakeShell();
    shell.answer("patcher_location", resolves({ path: HOME_FOLDER, is_default: true }));
    shell.answer("patcher_move", rejects({ reason: "not_writable", message: "x", path: "/opt/games" }));
    const app = renderApp({ path: "/settings", user: testUser() });
    await screen.findByText(HOME_FOLDER);
    await app.userEvent.click(screen.getByRole("button", { name: "Ändern…" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Der Launcher kann nicht in /opt/games schreiben. Wähle einen eigenen Ordner oder erlaube dort das Schreiben.",
    );
    expect(shell.argsOf("patcher_move")).toEqual([{ title: "Wähle einen Ordner für die Quillmere-Spieldateien" }]);
  });

  it("uninstalls only once the player confirms, and then once however often they click", async () => {
    let removal!: ReturnType<ReturnType<typeof installFakeShell>["hold"]>;
    const { shell, app, card } = await openSettings((shell) => {
      removal = shell.hold("patcher_uninstall");
      shell.answer("patcher_location", resolves({ path: HOME_FOLDER, is_default: true }));
      shell.answer("patcher_status", resolves({ state: { kind: "notInstalled", remote: "1.4.0", total_bytes: GIB } }));
    });

    await app.userEvent.click(uninstallButton());
    const dialog = screen.getByRole("dialog", { name: "Uninstall the game?" });
    expect(dialog).toHaveTextContent(`This removes the game's files from ${HOME_FOLDER}.`);
    await app.userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await app.userEvent.click(uninstallButton());
    await app.userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.calls).not.toContain("patcher_uninstall");

    await app.userEvent.click(uninstallButton());
    const confirm = within(screen.getByRole("dialog")).getByRole("button", { name: "Uninstall" });
    await app.userEvent.click(confirm);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(card.getByRole("status")).toHaveTextContent("Uninstalling…");
    await app.userEvent.click(uninstallButton());
    await app.userEvent.click(changeButton());
    expect(screen.queryByRole("dialog")).toBeNull();

    const statusAsked = shell.calls.filter((call) => call === "patcher_status").length;
    await removal.resolve({ removed_bytes: 1.5 * GIB });
    expect(card.getByRole("status")).toHaveTextContent(
      "The game was uninstalled and 1.5 GB freed. Install it again from Home whenever you like.",
    );
    expect(shell.calls.filter((call) => call === "patcher_uninstall")).toHaveLength(1);
    expect(shell.calls).not.toContain("patcher_move");
    await waitFor(() => expect(shell.calls.filter((call) => call === "patcher_status").length).toBe(statusAsked + 1));
  });

  it("offers neither while an installation runs, and both again once it is done", async () => {
    const { shell } = await openSettings((shell) => shell.answer("patcher_status", installed));
    await shell.emit("patcher:progress", { file: "maps/arena.pak", overall_downloaded: MIB, overall_total: GIB });
    expect(changeButton()).toBeDisabled();
    expect(uninstallButton()).toBeDisabled();
    expect(screen.getByText(/Wait for the installation to finish, or cancel it/)).toBeInTheDocument();

    await shell.emit("patcher:done", "1.4.0");
    await waitFor(() => expect(changeButton()).toBeEnabled());
    expect(uninstallButton()).toBeEnabled();
  });

  it("keeps showing a move that goes on while the player is elsewhere", async () => {
    let move!: ReturnType<ReturnType<typeof installFakeShell>["hold"]>;
    const { shell, app } = await openSettings((shell) => {
      move = shell.hold("patcher_move");
    });
    await app.userEvent.click(changeButton());
    await shell.emit("patcher:move_progress", { bytes_done: GIB, bytes_total: 2 * GIB });
    app.unmount();

    shell.answer("patcher_location", resolves({ path: HOME_FOLDER, is_default: true }));
    const again = renderApp({ path: "/settings", user: testUser() });
    expect(await screen.findByRole("progressbar")).toHaveAttribute("aria-valuenow", "50");
    await again.userEvent.click(changeButton());
    expect(shell.calls.filter((call) => call === "patcher_move")).toHaveLength(1);
    await move.resolve({ moved: false });
    expect(await screen.findByText("No folder was chosen; the game stays where it is.")).toBeInTheDocument();
  });
});
