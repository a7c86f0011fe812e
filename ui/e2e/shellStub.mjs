// A stand-in for the desktop shell's bridge, for a page that runs in a plain browser. Playwright sends the
// function's source into the page (`addInitScript`), so it uses nothing from this module's scope.

/**
 * Runs in the page before its scripts: a desktop shell whose patcher installs three files, one piece per
 * call of `__shellStub.step()`, so that the test decides when each progress event arrives. The installed
 * version starts from localStorage "e2e.installed" (none when absent). A cancelled installation keeps what it
 * fetched and the next one goes on from there; with `diskSpace` set, an installation is refused for want of room.
 * The game lives in `folder`; a move goes to `chosenFolder` (null: the player closes the chooser) one piece per
 * call of `__shellStub.stepMove()`, or is refused with `moveRefusal`; an uninstall forgets the installed version.
 */
export function installShellStub() {
  const remote = "0.1.0";
  const files = [
    { path: "bin/quillmere-client", size: 6_500_000 },
    { path: "maps/arena.pak", size: 4_718_592 },
    { path: "champions/ivywarden.pak", size: 1_600_000 },
  ];
  const pieceSize = 1_048_576;
  const totalSize = files.reduce((sum, file) => sum + file.size, 0);
  const bytesPerSecond = 2 * pieceSize;
  const defaultFolder = "/home/player/.local/share/com.quillmere.launcher/client";
  const noSpaceText = "insufficient disk space — free some space and retry";
  const listeners = new Map();
  const emit = (event, payload) => [...(listeners.get(event) ?? [])].forEach((handler) => handler(payload));

  const stub = {
    installed: localStorage.getItem("e2e.installed"),
    failInstallWith: null,
    /** `{ needed_bytes, free_bytes }` to refuse installations for want of room. */
    diskSpace: null,
    /** What the page last set with `patcher_set_download_limit`. */
    downloadLimit: null,
    calls: [],
    install: null,
    /** Where a cancelled installation stopped; the next one goes on from there. */
    kept: null,
    folder: defaultFolder,
    chosenFolder: null,
    /** The refusal object `patcher_move` rejects with, when set. */
    moveRefusal: null,
    move: null,
    /** Sends the next progress event of the running move; finishes it after the last piece. */
    stepMove() {
      const run = stub.move;
      if (!run) return false;
      if (run.done === totalSize) {
        stub.folder = run.to;
        stub.move = null;
        run.resolve({ moved: true, path: run.to, adopted: false });
        return false;
      }
      run.done = Math.min(totalSize, run.done + pieceSize);
      emit("patcher:move_progress", { bytes_done: run.done, bytes_total: totalSize });
      return true;
    },
    /** Sends the next progress event of the running installation; finishes it after the last piece. */
    step() {
      const run = stub.install;
      if (!run) return false;
      const file = files[run.fileIndex];
      if (!file) {
        stub.installed = remote;
        stub.install = null;
        emit("patcher:done", remote);
        run.resolve(null);
        return false;
      }
      const piece = Math.min(pieceSize, file.size - run.fileDone);
      run.fileDone += piece;
      run.overall += piece;
      emit("patcher:progress", {
        file: file.path,
        downloaded: run.fileDone,
        total: file.size,
        overall_downloaded: run.overall,
        overall_total: totalSize,
        bytes_per_second: bytesPerSecond,
        // Unknown until the first piece has been timed, as with the real patcher.
        seconds_left: run.timed ? Math.ceil((totalSize - run.overall) / bytesPerSecond) : null,
      });
      run.timed = true;
      if (run.fileDone === file.size) {
        run.fileIndex += 1;
        run.fileDone = 0;
      }
      return true;
    },
  };

  function status() {
    if (stub.installed === remote) return { kind: "installed", version: remote };
    if (stub.installed) return { kind: "outdated", local: stub.installed, remote, delta_bytes: files[1].size };
    return {
      kind: "notInstalled",
      remote,
      total_bytes: totalSize,
      remaining_bytes: totalSize - (stub.kept?.overall ?? 0),
    };
  }

  function isDownloadLimit(value) {
    return value === null || (Number.isInteger(value) && value >= 65_536 && value <= 2 ** 40);
  }

  window.__shellStub = stub;
  window.__QUILLMERE__ = {
    invoke(name, args) {
      stub.calls.push(name);
      switch (name) {
        case "patcher_status":
          return new Promise((resolve) => setTimeout(() => resolve({ state: status() }), 150));
        case "patcher_install":
          if (stub.failInstallWith) {
            const text = stub.failInstallWith;
            return new Promise((_, reject) => setTimeout(() => reject(text), 150));
          }
          if (stub.diskSpace) {
            // As from the real patcher, the event comes once the manifest has been read, then the refusal.
            const room = stub.diskSpace;
            return new Promise((_, reject) =>
              setTimeout(() => {
                emit("patcher:disk_space", room);
                reject(noSpaceText);
              }, 150),
            );
          }
          return new Promise((resolve) => {
            stub.install = { resolve, fileIndex: 0, fileDone: 0, overall: 0, timed: false, ...stub.kept };
            stub.kept = null;
          });
        case "patcher_cancel": {
          const run = stub.install;
          if (run) {
            stub.install = null;
            stub.kept = { fileIndex: run.fileIndex, fileDone: run.fileDone, overall: run.overall };
            run.resolve({ cancelled: true, kept_bytes: run.overall });
          }
          return Promise.resolve(null);
        }
        case "patcher_set_download_limit":
          if (!isDownloadLimit(args?.bytes_per_second)) return Promise.reject("invalid download limit");
          stub.downloadLimit = args.bytes_per_second;
          return Promise.resolve(null);
        case "patcher_location":
          return Promise.resolve({ path: stub.folder, is_default: stub.folder === defaultFolder });
        case "patcher_move": {
          if (typeof args?.title !== "string" || args.title.length > 200) {
            return Promise.reject({ reason: "invalid", message: "The chooser title is missing or too long." });
          }
          if (stub.moveRefusal) return Promise.reject(stub.moveRefusal);
          const to = stub.chosenFolder;
          if (to === null) return Promise.resolve({ moved: false });
          if (!stub.installed && !stub.kept) {
            stub.folder = to;
            return Promise.resolve({ moved: true, path: to, adopted: false });
          }
          return new Promise((resolve) => (stub.move = { resolve, to, done: 0 }));
        }
        case "patcher_uninstall":
          if (!stub.installed && !stub.kept) {
            return Promise.reject({
              reason: "not_installed",
              message: "Nothing is installed; there is nothing to remove.",
            });
          }
          stub.installed = null;
          stub.kept = null;
          localStorage.removeItem("e2e.installed");
          return Promise.resolve({ removed_bytes: totalSize });
        case "patcher_launch":
          return Promise.resolve(`would launch: ${stub.folder}`);
        default:
          return Promise.reject(`unknown command ${name}`);
      }
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
}
