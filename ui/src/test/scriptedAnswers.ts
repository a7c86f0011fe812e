interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

/** A loader whose answers the test hands out, in whatever order it likes: `requests[n]` is the n-th call's. */
export function scriptedAnswers<T>() {
  const requests: Pending<T>[] = [];
  const load = vi.fn(
    () =>
      new Promise<T>((resolve, reject) => {
        requests.push({ resolve, reject });
      }),
  );
  return { load, requests };
}
