import { render } from "@testing-library/react";
import { MazeBackground } from "./MazeBackground";

function setSize(canvas: HTMLCanvasElement, width: number, height: number) {
  Object.defineProperty(canvas, "clientWidth", { configurable: true, value: width });
  Object.defineProperty(canvas, "clientHeight", { configurable: true, value: height });
}

describe("MazeBackground", () => {
  let onResize: () => void;
  const disconnect = vi.fn();
  const frames: FrameRequestCallback[] = [];
  const stroke = vi.fn();

  beforeEach(() => {
    frames.length = 0;
    disconnect.mockClear();
    stroke.mockClear();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          onResize = callback;
        }
        observe() {}
        disconnect = disconnect;
      },
    );
    vi.stubGlobal(
      "Path2D",
      class {
        moveTo() {}
        lineTo() {}
      },
    );
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", vi.fn());
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({
      setTransform() {},
      clearRect() {},
      stroke,
    } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, "clientWidth", "get").mockReturnValue(300);
    vi.spyOn(HTMLCanvasElement.prototype, "clientHeight", "get").mockReturnValue(200);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("sizes its canvas, draws at the maze's pace, and stops when removed", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const { container, unmount } = render(<MazeBackground />);
    const canvas = container.querySelector("canvas.maze-bg") as HTMLCanvasElement;
    expect(canvas).toHaveAttribute("aria-hidden", "true");
    expect([canvas.width, canvas.height]).toEqual([300, 200]);

    const t = performance.now() + 2000;
    frames[0](t);
    expect(stroke).toHaveBeenCalledTimes(5);
    // The next frame is asked for when the next step is due, one step interval on.
    vi.advanceTimersByTime(57);
    expect(frames).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frames).toHaveLength(2);
    vi.useRealTimers();

    unmount();
    expect(cancelAnimationFrame).toHaveBeenCalledWith(2);
    expect(disconnect).toHaveBeenCalled();
  });

  it("restarts at the new size when resized, and ignores a report of the same size", () => {
    const { container } = render(<MazeBackground />);
    const canvas = container.querySelector("canvas") as HTMLCanvasElement;
    canvas.width = 1;
    onResize();
    expect(canvas.width).toBe(1);

    setSize(canvas, 640, 480);
    onResize();
    expect([canvas.width, canvas.height]).toEqual([640, 480]);
  });

  it("draws nothing where the platform cannot follow its size", () => {
    vi.stubGlobal("ResizeObserver", undefined);
    render(<MazeBackground />);
    expect(frames).toHaveLength(0);
  });
});

describe("MazeBackground over time", () => {
  let visibility: DocumentVisibilityState = "visible";
  let clears: Array<{ at: number; whole: boolean }>;
  let strokes: number;
  let frameRequests: number[];

  const setVisibility = (state: DocumentVisibilityState) => {
    visibility = state;
    document.dispatchEvent(new Event("visibilitychange"));
  };

  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
    });
    visibility = "visible";
    clears = [];
    strokes = 0;
    frameRequests = [];
    const requestFrame = globalThis.requestAnimationFrame;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      frameRequests.push(performance.now());
      return requestFrame(callback);
    });
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        disconnect() {}
      },
    );
    vi.stubGlobal(
      "Path2D",
      class {
        moveTo() {}
        lineTo() {}
      },
    );
    vi.spyOn(Math, "random").mockReturnValue(0.3);
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({
      setTransform() {},
      save() {},
      restore() {},
      beginPath() {},
      rect() {},
      clip() {},
      clearRect(_x: number, _y: number, w: number, h: number) {
        clears.push({ at: performance.now(), whole: w === 300 && h === 200 });
      },
      stroke() {
        strokes++;
      },
    } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, "clientWidth", "get").mockReturnValue(300);
    vi.spyOn(HTMLCanvasElement.prototype, "clientHeight", "get").mockReturnValue(200);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** When the first fade after `from` began: the first frame after the hold redraws the whole canvas. */
  const fadeStart = (from: number) => {
    const drawsSince = clears.filter((c) => c.at > from);
    // The hold is the first stretch of a second or more without any drawing; the fade is what follows it.
    for (let i = 1; i < drawsSince.length; i++) {
      if (drawsSince[i].at - drawsSince[i - 1].at > 1000 && drawsSince[i].whole) return drawsSince[i].at;
    }
    return undefined;
  };

  it("draws nothing and keeps no frame loop through the still part of the hold", () => {
    const mounted = performance.now();
    render(<MazeBackground cellSize={32} stepMs={58} seeds={3} />);
    vi.advanceTimersByTime(20_000);
    const fade = fadeStart(mounted);
    expect(fade).toBeDefined();
    // Every cell has settled 1.1 s after the last step; from then to the fade (7.5 s after the hold began)
    // nothing is drawn.
    expect(clears.filter((c) => c.at > fade! - 6000 && c.at < fade!)).toHaveLength(0);
    expect(frameRequests.filter((at) => at > fade! - 6000 && at < fade! - 20)).toHaveLength(0);
    // And the fade is drawn ten times a second.
    const fadeFrames = clears.filter((c) => c.at >= fade! && c.at < fade! + 1000).length;
    expect(fadeFrames).toBeGreaterThanOrEqual(9);
    expect(fadeFrames).toBeLessThanOrEqual(11);
  });

  it("draws the carving every fifth step and asks for no frame between, and every step while the new maze fades in", () => {
    const mounted = performance.now();
    render(<MazeBackground cellSize={32} stepMs={58} seeds={3} />);
    vi.advanceTimersByTime(2500);
    const inWindow = (from: number, to: number) => (at: number) => at >= mounted + from && at < mounted + to;
    const drawn = (from: number, to: number) => new Set(clears.map((c) => c.at).filter(inWindow(from, to))).size;
    const asked = (from: number, to: number) => frameRequests.filter(inWindow(from, to)).length;

    // The maze fades in over its first 800 ms, drawn at every step (about every 58 ms).
    expect(drawn(0, 750)).toBeGreaterThan(10);
    // Then it grows by a step about every 58 ms, 20 steps in 1.2 s, and is drawn every fifth one; a step taken
    // without drawing asks for no frame.
    expect(Math.abs(drawn(900, 2100) - 20 / 5)).toBeLessThanOrEqual(1);
    expect(asked(900, 2100)).toBe(drawn(900, 2100));
  });

  it("stops while the page is hidden and goes on where it stood when shown again", () => {
    const mounted = performance.now();
    const { unmount } = render(<MazeBackground cellSize={32} stepMs={58} seeds={3} />);
    vi.advanceTimersByTime(20_000);
    const uninterrupted = fadeStart(mounted)! - mounted;
    unmount();

    // Hidden for a minute in the middle of the hold, 4 s before it would end.
    clears = [];
    const again = performance.now();
    render(<MazeBackground cellSize={32} stepMs={58} seeds={3} />);
    vi.advanceTimersByTime(uninterrupted - 4000);
    setVisibility("hidden");
    const drawnBefore = strokes;
    const requestsBefore = frameRequests.length;
    vi.advanceTimersByTime(60_000);
    expect(strokes).toBe(drawnBefore);
    expect(frameRequests).toHaveLength(requestsBefore);
    expect(vi.getTimerCount()).toBe(0);

    setVisibility("visible");
    vi.advanceTimersByTime(20_000);
    // The rest of the hold is still to come: the fade starts a minute later than it would have.
    expect(Math.abs(fadeStart(again)! - again - (uninterrupted + 60_000))).toBeLessThan(20);
  });
});
