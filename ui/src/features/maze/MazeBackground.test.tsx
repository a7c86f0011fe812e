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
    vi.stubGlobal("Path2D", class { moveTo() {} lineTo() {} });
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

  it("sizes its canvas, draws every frame, and stops when removed", () => {
    const { container, unmount } = render(<MazeBackground />);
    const canvas = container.querySelector("canvas.maze-bg") as HTMLCanvasElement;
    expect(canvas).toHaveAttribute("aria-hidden", "true");
    expect([canvas.width, canvas.height]).toEqual([300, 200]);

    frames[0](performance.now() + 2000);
    expect(stroke).toHaveBeenCalledTimes(5);
    expect(frames).toHaveLength(2);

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
