import { act, render, renderHook } from "@testing-library/react";
import { createElement, Fragment } from "react";
import { scriptedAnswers } from "@/test/scriptedAnswers";
import { useQuery, type Query, type QueryKey, type QueryOptions } from "./useQuery";

function renderQuery<T>(load: () => Promise<T>, initial: { key?: QueryKey; options?: QueryOptions } = {}) {
  return renderHook(({ key, options }) => useQuery(key, load, options), {
    initialProps: { key: initial.key ?? ["list"], options: initial.options ?? {} },
  });
}

async function settle(action: () => void) {
  await act(async () => action());
}

afterEach(() => vi.useRealTimers());

describe("useQuery", () => {
  it("loads once on mount, then shows the answer", async () => {
    const { load, requests } = scriptedAnswers<string>();
    const { result } = renderQuery(load);
    expect(result.current).toMatchObject({ data: undefined, error: undefined, loading: true });

    await settle(() => requests[0].resolve("answer"));
    expect(result.current).toMatchObject({ data: "answer", error: undefined, loading: false });
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("reports a first failure once, with no data, and a loader that throws like one that rejects", async () => {
    const boom = new Error("boom");
    const onError = vi.fn();
    const throwing = () => {
      throw boom;
    };
    const { result } = renderQuery(throwing, { options: { onError } });
    await act(async () => {});
    expect(result.current).toMatchObject({ data: undefined, error: boom, loading: false });
    expect(onError).toHaveBeenCalledExactlyOnceWith(boom);
  });

  it("keeps what it shows through a failed reload and forgets the failure with the next answer", async () => {
    const { load, requests } = scriptedAnswers<string>();
    const onError = vi.fn();
    const { result } = renderQuery(load, { options: { onError } });
    await settle(() => requests[0].resolve("first"));

    act(() => result.current.reload());
    expect(result.current).toMatchObject({ data: "first", loading: false });
    const down = new Error("down");
    await settle(() => requests[1].reject(down));
    expect(result.current).toMatchObject({ data: "first", error: down });
    expect(onError).toHaveBeenCalledExactlyOnceWith(down);

    act(() => result.current.reload());
    await settle(() => requests[2].resolve("second"));
    expect(result.current).toMatchObject({ data: "second", error: undefined });
  });

  it.each([
    ["in order", [0, 1, 2, 3]],
    ["newest first", [3, 2, 1, 0]],
    ["newest in the middle", [1, 3, 0, 2]],
  ])("shows only the newest request's answer when a burst of reloads is answered %s", async (_order, order) => {
    const { load, requests } = scriptedAnswers<string>();
    const onError = vi.fn();
    const { result } = renderQuery(load, { options: { onError } });
    act(() => {
      result.current.reload();
      result.current.reload();
      result.current.reload();
    });
    expect(requests).toHaveLength(4);

    for (const index of order) {
      // The older ones fail: a failure that no longer counts must not show either.
      await settle(() => (index === 3 ? requests[index].resolve("newest") : requests[index].reject(new Error("old"))));
    }
    expect(result.current).toMatchObject({ data: "newest", error: undefined, loading: false });
    expect(onError).not.toHaveBeenCalled();
  });

  it.each([
    ["the first load", true],
    ["a reload asked while paused", false],
  ])("changes nothing and asks nothing after unmount, with %s still on its way", async (_case, enabled) => {
    const { load, requests } = scriptedAnswers<string>();
    const onError = vi.fn();
    const { result, unmount } = renderQuery(load, { options: { enabled, onError } });
    const { reload } = result.current;
    if (!enabled) act(() => reload());
    unmount();

    await settle(() => requests[0].reject(new Error("late")));
    reload();
    expect(onError).not.toHaveBeenCalled();
    expect(load).toHaveBeenCalledTimes(1);
  });

  describe("when the key changes", () => {
    it("drops the last key's data in the same render and loads the new key", async () => {
      const { load, requests } = scriptedAnswers<string>();
      const { result, rerender } = renderQuery(load, { key: ["player", "a"] });
      await settle(() => requests[0].resolve("A's profile"));

      rerender({ key: ["player", "b"], options: {} });
      expect(result.current).toMatchObject({ data: undefined, loading: true });
      await settle(() => requests[1].resolve("B's profile"));
      expect(result.current.data).toBe("B's profile");
    });

    it("ignores the last key's late answer and late failure, whichever comes first", async () => {
      const { load, requests } = scriptedAnswers<string>();
      const onError = vi.fn();
      const { result, rerender } = renderQuery(load, { key: ["player", "a"], options: { onError } });
      rerender({ key: ["player", "b"], options: { onError } });

      await settle(() => requests[0].resolve("A's profile"));
      expect(result.current).toMatchObject({ data: undefined, loading: true });

      rerender({ key: ["player", "c"], options: { onError } });
      await settle(() => requests[1].reject(new Error("B failed late")));
      expect(onError).not.toHaveBeenCalled();
      expect(result.current).toMatchObject({ data: undefined, error: undefined, loading: true });
      await settle(() => requests[2].resolve("C's profile"));
      expect(result.current.data).toBe("C's profile");
    });

    it("ignores the failure of a reload asked while paused for the last key", async () => {
      const { load, requests } = scriptedAnswers<string>();
      const onError = vi.fn();
      const options = { enabled: false, onError };
      const { result, rerender } = renderQuery(load, { key: ["player", "a"], options });
      act(() => result.current.reload());
      rerender({ key: ["player", "b"], options });

      await settle(() => requests[0].reject(new Error("A is gone")));
      expect(result.current).toMatchObject({ data: undefined, error: undefined, loading: true });
      expect(onError).not.toHaveBeenCalled();
    });

    it("does not let a change made for the last key land on the new one", async () => {
      const { load, requests } = scriptedAnswers<string[]>();
      const { result, rerender } = renderQuery(load, { key: ["filter", "all"] });
      await settle(() => requests[0].resolve(["a"]));
      const { setData: changeAll } = result.current;
      act(() => changeAll((list) => [...(list ?? []), "added"]));
      expect(result.current.data).toEqual(["a", "added"]);

      rerender({ key: ["filter", "loss"], options: {} });
      await settle(() => requests[1].resolve(["l"]));
      act(() => changeAll((list) => [...(list ?? []), "stray"]));
      expect(result.current.data).toEqual(["l"]);
    });
  });

  it("asks again every refreshMs while enabled, pauses with the last answer kept, and asks at once on resuming", async () => {
    vi.useFakeTimers();
    let count = 0;
    const load = vi.fn(async () => ++count);
    const { result, rerender } = renderQuery(load, { options: { refreshMs: 1000 } });
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(load).toHaveBeenCalledTimes(3);
    expect(result.current.data).toBe(3);

    rerender({ key: ["list"], options: { refreshMs: 1000, enabled: false } });
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(load).toHaveBeenCalledTimes(3);
    expect(result.current.data).toBe(3);

    rerender({ key: ["list"], options: { refreshMs: 1000, enabled: true } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(load).toHaveBeenCalledTimes(4);
    expect(result.current.data).toBe(4);
  });

  it("asks nothing on its own while disabled, but still reloads when told", async () => {
    const { load, requests } = scriptedAnswers<string>();
    const { result } = renderQuery(load, { options: { enabled: false } });
    expect(load).not.toHaveBeenCalled();

    act(() => result.current.reload());
    await settle(() => requests[0].resolve("asked for"));
    expect(result.current.data).toBe("asked for");
  });
});

describe("useQuery shared by the components that read a key", () => {
  /** Several readers of one key in one tree, each with its own options and its own view of the answer. */
  function renderReaders<T>(load: () => Promise<T>, optionsOfEach: QueryOptions[], key: QueryKey = ["friends"]) {
    const views: Query<T>[] = [];
    const Reader = ({ index, options }: { index: number; options: QueryOptions }) => {
      views[index] = useQuery(key, load, options);
      return null;
    };
    const tree = (options: QueryOptions[]) =>
      createElement(
        Fragment,
        null,
        options.map((each, index) => createElement(Reader, { key: index, index, options: each })),
      );
    const view = render(tree(optionsOfEach));
    return { views, rerender: (options: QueryOptions[]) => view.rerender(tree(options)), unmount: view.unmount };
  }

  it("asks once for readers that mount together and shows every one the answer", async () => {
    const { load, requests } = scriptedAnswers<string[]>();
    const { views } = renderReaders(load, [{}, { refreshMs: 20_000 }, { enabled: true }, {}, {}]);
    expect(load).toHaveBeenCalledTimes(1);

    await settle(() => requests[0].resolve(["Mira"]));
    expect(views.map((view) => view.data)).toEqual(Array(5).fill(["Mira"]));
  });

  it("shows one reader's reload and change in all, and tells each reader of a failure once", async () => {
    const { load, requests } = scriptedAnswers<string[]>();
    const failures = [vi.fn(), vi.fn()];
    const { views } = renderReaders(load, [{ onError: failures[0] }, { onError: failures[1] }]);
    await settle(() => requests[0].resolve(["Mira"]));

    act(() => views[0].setData((list) => [...(list ?? []), "Corvin"]));
    expect(views[1].data).toEqual(["Mira", "Corvin"]);

    act(() => views[1].reload());
    expect(load).toHaveBeenCalledTimes(2);
    const down = new Error("down");
    await settle(() => requests[1].reject(down));
    for (const failed of failures) expect(failed).toHaveBeenCalledExactlyOnceWith(down);
    expect(views[0]).toMatchObject({ data: ["Mira", "Corvin"], error: down });

    act(() => views[0].reload());
    await settle(() => requests[2].resolve(["Mira"]));
    expect(views.map((view) => view.data)).toEqual([["Mira"], ["Mira"]]);
  });

  it("polls once per interval for readers polling alike, and keeps serving the reader that stays", async () => {
    vi.useFakeTimers();
    let count = 0;
    const load = vi.fn(async () => ++count);
    const { views, rerender } = renderReaders(load, [{ refreshMs: 1000 }, { refreshMs: 1000 }]);
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(load).toHaveBeenCalledTimes(3);

    rerender([{ refreshMs: 1000 }]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(load).toHaveBeenCalledTimes(4);
    expect(views[0].data).toBe(4);
  });

  it("polls at the shortest interval a reader asks for, and slows down when that reader leaves or pauses", async () => {
    vi.useFakeTimers();
    const load = vi.fn(async () => "answer");
    const { rerender } = renderReaders(load, [{ refreshMs: 5000 }, { refreshMs: 1000 }]);
    await act(() => vi.advanceTimersByTimeAsync(3500));
    expect(load).toHaveBeenCalledTimes(4);

    rerender([{ refreshMs: 5000 }, { refreshMs: 1000, enabled: false }]);
    await act(() => vi.advanceTimersByTimeAsync(4999));
    expect(load).toHaveBeenCalledTimes(4);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(load).toHaveBeenCalledTimes(5);

    rerender([{ refreshMs: 5000 }]);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(load).toHaveBeenCalledTimes(6);
  });

  it("tells only the readers still there of a failure that arrives after one left", async () => {
    const { load, requests } = scriptedAnswers<string>();
    const failures = [vi.fn(), vi.fn()];
    const { rerender } = renderReaders(load, [{ onError: failures[0] }, { onError: failures[1] }]);
    rerender([{ onError: failures[0] }]);

    await settle(() => requests[0].reject(new Error("down")));
    expect(failures[0]).toHaveBeenCalledOnce();
    expect(failures[1]).not.toHaveBeenCalled();
  });

  it("forgets a key with its last reader, so that a reader mounting later asks afresh", async () => {
    const { load, requests } = scriptedAnswers<string>();
    const first = renderReaders(load, [{}, {}]);
    await settle(() => requests[0].resolve("old"));
    first.unmount();

    const later = renderReaders(load, [{}]);
    expect(later.views[0]).toMatchObject({ data: undefined, loading: true });
    await settle(() => requests[1].resolve("new"));
    expect(later.views[0].data).toBe("new");
  });
});
