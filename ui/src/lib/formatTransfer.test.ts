import { formatSpeed, formatTimeLeft } from "./formatTransfer";

const MIB = 1024 * 1024;
// Which kind of no-break space sets a unit apart (French has two) is the locale data's choice, not ours.
const plainSpaces = (text: string) => text.replace(/[\u00a0\u202f]/g, " ");

describe("download speed", () => {
  it.each([
    [0, "en", "0 byte/s"],
    [-5, "en", "0 byte/s"],
    [1023, "en", "1,023 byte/s"],
    [1024, "en", "1 kB/s"],
    [12.34 * MIB, "en", "12.3 MB/s"],
    [12.34 * MIB, "fr", "12,3 Mo/s"],
    [12.34 * MIB, "de", "12,3 MB/s"],
    [12.34 * MIB, "es", "12,3 MB/s"],
    [12.34 * MIB, "zh", "12.3 MB/秒"],
    [1.5 * 1024 * MIB, "en", "1.5 GB/s"],
  ])("writes %d bytes a second in %s as %j", (rate, language, text) => {
    expect(plainSpaces(formatSpeed(rate, language))).toBe(text);
  });
});

describe("time left", () => {
  it.each([
    [0, "en", "0 sec"],
    [59.4, "en", "59 sec"],
    [89, "en", "1 min"],
    [125, "en", "2 min"],
    [125, "fr", "2 min"],
    [125, "de", "2 Min."],
    [125, "zh", "2分钟"],
    [3599, "en", "1 hr"],
    [3 * 3600 + 20 * 60, "en", "3 hr 20 min"],
    [3 * 3600 + 20 * 60, "zh", "3小时 20分钟"],
  ])("writes %d seconds in %s as %j", (seconds, language, text) => {
    expect(plainSpaces(formatTimeLeft(seconds, language))).toBe(text);
  });
});
