import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToastProvider, useToast, type ToastApi } from "./ToastProvider";

function renderToasts() {
  const api: { current?: ToastApi } = {};
  function Capture() {
    api.current = useToast();
    return null;
  }
  render(
    <ToastProvider>
      <Capture />
    </ToastProvider>,
  );
  return api as { current: ToastApi };
}

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stacks toasts in order with their kind's icon and title, numbering them from 1", () => {
    const toasts = renderToasts();
    let ids: number[] = [];
    act(() => {
      ids = [
        toasts.current.push({ kind: "success", title: "Icon updated", message: "Now wearing Rune." }),
        toasts.current.push({ kind: "error", message: "Something went wrong." }),
      ];
    });
    expect(ids).toEqual([1, 2]);
    const shown = document.querySelectorAll(".toaster .toast");
    expect([...shown].map((toast) => toast.className)).toEqual(["toast toast-success", "toast toast-error"]);
    expect(shown[0]).toHaveTextContent("✓Icon updatedNow wearing Rune.");
    expect(shown[1]).toHaveTextContent("×Something went wrong.");
  });

  it("removes a toast after its duration, 3.5 s unless told otherwise", () => {
    const toasts = renderToasts();
    act(() => {
      toasts.current.push({ kind: "info", message: "default" });
      toasts.current.push({ kind: "warning", message: "short", duration: 1000 });
    });
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText("short")).not.toBeInTheDocument();
    act(() => vi.advanceTimersByTime(2499));
    expect(screen.getByText("default")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("default")).not.toBeInTheDocument();
  });

  it("removes a clicked toast at once and a dismissed one by id", () => {
    const toasts = renderToasts();
    let second = 0;
    act(() => {
      toasts.current.push({ kind: "info", message: "click me" });
      second = toasts.current.push({ kind: "info", message: "dismiss me" });
    });
    fireEvent.click(screen.getByText("click me"));
    act(() => toasts.current.dismiss(second));
    expect(document.querySelectorAll(".toast")).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
