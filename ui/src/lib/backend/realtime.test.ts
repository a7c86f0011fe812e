import { describe, expect, it } from "vitest";
import { realtimeUrl, reconnectDelay } from "./realtime";

describe("realtimeUrl", () => {
  it.each([
    ["https://api.quillmere.test", "tok", "wss://api.quillmere.test/ws?token=tok"],
    ["http://127.0.0.1:8080", "tok", "ws://127.0.0.1:8080/ws?token=tok"],
    ["https://api.quillmere.test/v1?x=1#f", "tok", "wss://api.quillmere.test/ws?token=tok"],
    ["https://api.quillmere.test", "a b/c+d=&", "wss://api.quillmere.test/ws?token=a%20b%2Fc%2Bd%3D%26"],
  ])("%s with token %j → %s", (base, token, expected) => {
    expect(realtimeUrl(base, token)).toBe(expected);
  });

  it("gives no address for a base URL that does not parse", () => {
    expect(realtimeUrl("not a url", "tok")).toBeNull();
  });
});

describe("reconnectDelay", () => {
  it.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16000],
  ])("after %i failures waits %i ms plus at most 300 ms of jitter", (retries, base) => {
    expect(reconnectDelay(retries, () => 0)).toBe(base);
    expect(reconnectDelay(retries, () => 0.999999)).toBeLessThan(base + 300);
    expect(reconnectDelay(retries, () => 0.5)).toBe(base + 150);
  });

  it.each([5, 6, 40, 2000])("after %i failures waits the 30 s cap", (retries) => {
    expect(reconnectDelay(retries, () => 0.999999)).toBe(30_000);
    expect(reconnectDelay(retries, () => 0)).toBe(30_000);
  });
});
