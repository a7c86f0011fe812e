import { act, renderHook } from "@testing-library/react";
import { scriptedAnswers } from "@/test/scriptedAnswers";
import { useOneAtATime } from "./useOneAtATime";

describe("useOneAtATime", () => {
  it("turns away a second action while the first runs, even within the same render", async () => {
    const first = scriptedAnswers<void>();
    const second = vi.fn(async () => {});
    const { result } = renderHook(() => useOneAtATime());

    let running: Promise<void> = Promise.resolve();
    act(() => {
      running = result.current.run(first.load);
      void result.current.run(second);
    });
    expect(result.current.running).toBe(true);
    expect(second).not.toHaveBeenCalled();

    await act(async () => {
      first.requests[0].resolve();
      await running;
    });
    expect(result.current.running).toBe(false);
    await act(() => result.current.run(second));
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("passes a failure on and lets the next action run", async () => {
    const { result } = renderHook(() => useOneAtATime());
    const failure = new Error("refused");
    await act(() => expect(result.current.run(() => Promise.reject(failure))).rejects.toBe(failure));
    expect(result.current.running).toBe(false);

    const next = vi.fn(async () => {});
    await act(() => result.current.run(next));
    expect(next).toHaveBeenCalledTimes(1);
  });
});
