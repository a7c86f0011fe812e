import { formatSpeed, formatTimeLeft } from "./formatTransfer";

const MIB = 1024 * 1024;

describe("download speed", () => {
  it.each([
    [0, "en", "0 byte/s"],
    [-5, "en", "0 byte/s"],
    [1023, "en", "1,023 byte/s"],
    [1024, "en", "1 kB/s"],
    [12.34 * MIB, "en", "12.3 MB/s"],
    // French sets its units apart with a narrow no-break space.
    [12.34 * MIB, "fr", "12,3\u202fMo/s"],
    [12.34 * MIB, "de", "12,3 MB/s"],
    [12.34 * MIB, "es", "12,3 MB/s"],
    [12.34 * MIB, "zh", "12.3 MB/秒"],
    [1.5 * 1024 * MIB, "en", "1.5 GB/s"],
  ])("writes %d bytes a second in %s as %j", (rate, language, text) => {
    expect(formatSpeed(rate, language)).toBe(text);
  });
});

describe("time left", () => {
  it.each([
    [0, "en", "0 sec"],
    [59.4, "en", "59 sec"],
    [89, "en", "1 min"],
    [125, "en", "2 min"],
    [125, "fr", "2\u202fmin"],
    [125, "de", "2 Min."],
    [125, "zh", "2分钟"],
    [3599, "en", "1 hr"],
    [3 * 3600 + 20 * 60, "en", "3 hr 20 min"],
    [3 * 3600 + 20 * 60, "zh", "3小时 20分钟"],
  ])("writes %d seconds in %s as %j", (seconds, language, text) => {
    expect(formatTimeLeft(seconds, language)).toBe(text);
  });
});
