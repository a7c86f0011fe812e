import { classifyFailure, manifestVersionOf, percentOf, stateFromPatcher } from "./gameFilesState";

describe("failure classification", () => {
  it.each([
    ["http error: error sending request for url (https://cdn.example/client/manifest)", "unreachable"],
    ["http error: tcp connect error: Connection refused (os error 61)", "unreachable"],
    ["CONNECTION REFUSED", "unreachable"],
    ["Connect Error", "unreachable"],
    ["http error: dns error: failed to lookup address", "unreachable"],
    ["Operation Timed Out", "unreachable"],
    ["checksum mismatch on maps/arena.pak (got ab, expected cd)", "error"],
    ["insufficient disk space — free some space and retry", "error"],
  ])("reads %j as %s while online", (text, kind) => {
    const state = classifyFailure(text, true);
    expect(state.kind).toBe(kind);
    if (state.kind === "error") expect(state.message).toBe(text);
  });

  it.each(["connection refused", "checksum mismatch on a.pak", ""])(
    "reads any failure as offline without a network: %j",
    (text) => {
      expect(classifyFailure(text, false)).toEqual({ kind: "offline" });
    },
  );

  it("classifies a status whose kind is error like any other failure", () => {
    expect(stateFromPatcher({ kind: "error", message: "http error: Error Sending Request" }, true)).toEqual({
      kind: "unreachable",
    });
    expect(stateFromPatcher({ kind: "error", message: "json: expected value" }, true)).toEqual({
      kind: "error",
      message: "json: expected value",
    });
  });
});

describe("status mapping", () => {
  it("reads the byte counts under their underscore names", () => {
    expect(stateFromPatcher({ kind: "outdated", local: "1.0.0", remote: "1.1.0", delta_bytes: 2048 }, true)).toEqual({
      kind: "outdated",
      local: "1.0.0",
      remote: "1.1.0",
      deltaBytes: 2048,
    });
    expect(
      stateFromPatcher(
        { kind: "notInstalled", remote: "1.1.0", total_bytes: 5_000_000, remaining_bytes: 3_000_000 },
        true,
      ),
    ).toEqual({
      kind: "notInstalled",
      remote: "1.1.0",
      totalBytes: 5_000_000,
      remainingBytes: 3_000_000,
    });
  });

  it.each([
    [{ kind: "installed", version: "1.2.0" } as const, "1.2.0"],
    [{ kind: "notInstalled", remote: "1.3.0", totalBytes: 1, remainingBytes: 1 } as const, "1.3.0"],
    [{ kind: "outdated", local: "1.2.0", remote: "1.3.0", deltaBytes: 1 } as const, "1.3.0"],
    [
      {
        kind: "installing",
        downloadedBytes: 1,
        totalBytes: 2,
        currentFile: "a",
        bytesPerSecond: 0,
        secondsLeft: null,
        cancelling: false,
      } as const,
      null,
    ],
    [{ kind: "noSpace", neededBytes: 2, freeBytes: 1 } as const, null],
    [{ kind: "web" } as const, null],
  ])("knows the manifest version of %j", (state, version) => {
    expect(manifestVersionOf(state)).toBe(version);
  });
});

describe("progress figures", () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [10, 10, 100],
  ])("%d of %d bytes is %d%%", (downloaded, total, percent) => {
    expect(percentOf(downloaded, total)).toBe(percent);
  });
});
