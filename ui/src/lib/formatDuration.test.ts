import { formatDuration } from "./formatDuration";

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [59, "0:59"],
    [1394, "23:14"],
    [3600, "60:00"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
  ])("writes %s seconds as %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
