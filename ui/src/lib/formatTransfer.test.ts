import { formatBytes, formatSpeed, formatTimeLeft } from "./formatTransfer";

const MIB = 1024 * 1024;
// Which kind of space sets a unit or a thousands group apart (French has two) is the locale data's choice.
const plainSpaces = (text: string) => text.replace(/[\u00a0\u202f]/g, " ");

describe("byte counts", () => {
  it.each([
    [0, "en", "0 B"],
    [-5, "en", "0 B"],
    [1023, "en", "1,023 B"],
    [1023, "fr", "1 023 o"],
    [1024, "en", "1 KB"],
    [1536, "de", "1,5 KB"],
    [1024 * 1024, "en", "1 MB"],
    [48 * 1024 * 1024, "fr", "48 Mo"],
    [5_000_000, "en", "4.8 MB"],
    [5_000_000, "fr", "4,8 Mo"],
    [5_000_000, "es", "4,8 MB"],
    [5_000_000, "zh", "4.8 MB"],
    [1024 ** 3, "en", "1 GB"],
    [1.25 * 1024 ** 3, "fr", "1,25 Go"],
    [2000 * 1024 ** 3, "en", "2,000 GB"],
  ])("writes %d bytes in %s as %j", (bytes, language, text) => {
    expect(plainSpaces(formatBytes(bytes, language))).toBe(text);
  });
});

describe("download speed", () => {
  it.each([
    [0, "en", "0 B/s"],
    [1024, "en", "1 KB/s"],
    [700 * 1024, "de", "700 KB/s"],
    [12.34 * MIB, "en", "12.3 MB/s"],
    [12.34 * MIB, "fr", "12,3 Mo/s"],
    [12.34 * MIB, "de", "12,3 MB/s"],
    [12.34 * MIB, "es", "12,3 MB/s"],
    [12.34 * MIB, "zh", "12.3 MB/秒"],
    [1.5 * 1024 * MIB, "en", "1.5 GB/s"],
  ])("writes %d bytes a second in %s as %j", (rate, language, text) => {
    expect(plainSpaces(formatSpeed(rate, language))).toBe(text);
  });

  it.each(["en", "fr", "de", "es", "zh"])("writes a speed in %s with the unit of the sizes beside it", (language) => {
    expect(formatSpeed(5_000_000, language)).toContain(formatBytes(5_000_000, language));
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
