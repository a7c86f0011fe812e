import { ClientVersionReporter } from "./clientVersionReport";

function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

describe("client version report", () => {
  it("sends each distinct version once", () => {
    const send = vi.fn().mockResolvedValue(undefined);
    const reporter = new ClientVersionReporter(send);
    reporter.report("usr_1", "1.0.0");
    reporter.report("usr_1", "1.0.0");
    reporter.report("usr_1", "1.1.0");
    reporter.report("usr_1", "1.1.0");
    expect(send.mock.calls).toEqual([["1.0.0"], ["1.1.0"]]);
  });

  it("reports again for another player signed in on the same machine", () => {
    const send = vi.fn().mockResolvedValue(undefined);
    const reporter = new ClientVersionReporter(send);
    reporter.report("usr_1", "1.0.0");
    reporter.report("usr_2", "1.0.0");
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("forgets a failed report so that the next refresh tries again", async () => {
    const send = vi.fn().mockRejectedValueOnce(new Error("HTTP 503")).mockResolvedValue(undefined);
    const reporter = new ClientVersionReporter(send);
    reporter.report("usr_1", "1.0.0");
    await settle();
    reporter.report("usr_1", "1.0.0");
    await settle();
    reporter.report("usr_1", "1.0.0");
    expect(send).toHaveBeenCalledTimes(2);
  });
});
