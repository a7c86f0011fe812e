import { useEffect, useRef, type RefObject } from "react";
import {
  advanceMaze,
  backingStoreSize,
  createFrame,
  createMaze,
  describeFrame,
  drawingCanWait,
  gridSize,
  nextFrameDue,
  paintChanges,
  shiftMazeTime,
  STROKE_REACH_PX,
  type Maze,
  type MazeFrame,
  type MazeLook,
} from "./maze";

export interface MazeBackgroundProps {
  cellSize?: number;
  stepMs?: number;
  intensity?: number;
  /** Three comma-separated channel values, e.g. "111, 215, 180". */
  accent?: string;
  seeds?: number;
  /**
   * An element in front of the maze that hides it: the sign-in card, nearly opaque and blurring what shows
   * through. Cells entirely behind it are not drawn, so the maze never makes it be painted again.
   */
  coveredBy?: RefObject<HTMLElement | null>;
}

/** Mazes carved, held and faded in an endless cycle behind the content of its positioned container. */
export function MazeBackground({
  cellSize = 32,
  stepMs = 58,
  intensity = 0.3,
  accent = "111, 215, 180",
  seeds = 3,
  coveredBy,
}: MazeBackgroundProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    // Purely decorative: where the platform cannot follow the canvas size or draw on it, show nothing.
    if (!canvas || typeof ResizeObserver === "undefined") return;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;

    let width = 0;
    let height = 0;
    let pixelRatio = 1;
    let maze: Maze | null = null;
    let covered: MazeLook["covered"];
    // What the canvas shows, and the frame being worked out; null while the canvas shows nothing known.
    let shown: MazeFrame | null = null;
    let spare: MazeFrame | null = null;
    let stepsSinceDrawn = 0;

    let frame = 0;
    let wakeTimer: ReturnType<typeof setTimeout> | undefined;
    let wakeAt = 0;
    let hiddenSince: number | null = null;

    const stop = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      clearTimeout(wakeTimer);
      wakeTimer = undefined;
    };

    const advance = (t: number) => {
      const lastStep = maze!.lastStep;
      advanceMaze(maze!, t, stepMs, seeds, Math.random);
      if (maze!.lastStep !== lastStep) stepsSinceDrawn++;
    };

    const render = (t: number) => {
      frame = 0;
      if (!maze) return;
      advance(t);
      stepsSinceDrawn = 0;
      const next = spare ?? createFrame(maze.visited.length);
      const look = { width, height, cellSize, intensity, accent, covered };
      describeFrame(maze, t, look, next);
      paintChanges(ctx, maze, shown, next, look, pixelRatio, () => new Path2D());
      spare = shown;
      shown = next;
      schedule(nextFrameDue(maze, next, t, stepMs) - t);
    };

    // Between frames the loop sleeps on a timer until the next step or phase change. A step that can wait to
    // be drawn is taken on the timer alone: asking for a frame makes WebKit update the whole rendering, which
    // costs about as much as drawing.
    const wake = () => {
      wakeTimer = undefined;
      if (!maze) return;
      // A timer may fire a little before the moment it was set for, which would find the step not yet due.
      const t = Math.max(performance.now(), wakeAt);
      advance(t);
      if (shown && drawingCanWait(maze, t, stepsSinceDrawn)) {
        schedule(nextFrameDue(maze, shown, t, stepMs) - t);
        return;
      }
      frame = requestAnimationFrame(render);
    };

    const schedule = (wait: number) => {
      if (wait <= 0) {
        frame = requestAnimationFrame(render);
        return;
      }
      wakeAt = performance.now() + wait;
      wakeTimer = setTimeout(wake, wait);
    };

    const restart = () => {
      stop();
      if (hiddenSince === null) frame = requestAnimationFrame(render);
    };

    // Inside the covering element by its corner radius and the strokes' reach, in the canvas's coordinates.
    const measureCover = (): MazeLook["covered"] => {
      const element = coveredBy?.current;
      if (!element) return undefined;
      const box = element.getBoundingClientRect();
      const origin = canvas.getBoundingClientRect();
      const inset = (parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0) + STROKE_REACH_PX;
      return {
        left: box.left - origin.left + inset,
        top: box.top - origin.top + inset,
        right: box.right - origin.left - inset,
        bottom: box.bottom - origin.top - inset,
      };
    };

    const setup = () => {
      const ratio = window.devicePixelRatio || 1;
      const cover = measureCover();
      // The observer also reports the sizes it starts with; only a real change restarts the maze, and a
      // cover that moved or changed size only redraws it.
      const resized = !maze || canvas.clientWidth !== width || canvas.clientHeight !== height || ratio !== pixelRatio;
      if (!resized && JSON.stringify(cover) === JSON.stringify(covered)) return;
      covered = cover;
      if (resized) {
        width = canvas.clientWidth;
        height = canvas.clientHeight;
        pixelRatio = ratio;
        const store = backingStoreSize(width, height, pixelRatio);
        canvas.width = store.width;
        canvas.height = store.height;
        const { cols, rows } = gridSize(width, height, cellSize);
        maze = createMaze(cols, rows, seeds, performance.now());
      }
      shown = null;
      spare = null;
      restart();
    };

    // A page no one sees draws nothing and keeps no timer; when it shows again the maze goes on from the
    // moment it was hidden, as if no time had passed.
    const onVisibilityChange = () => {
      if (document.visibilityState === "hidden") {
        if (hiddenSince === null) hiddenSince = performance.now();
        stop();
      } else if (hiddenSince !== null) {
        if (maze) shiftMazeTime(maze, performance.now() - hiddenSince);
        hiddenSince = null;
        restart();
      }
    };

    if (document.visibilityState === "hidden") hiddenSince = performance.now();
    document.addEventListener("visibilitychange", onVisibilityChange);
    const observer = new ResizeObserver(setup);
    observer.observe(canvas);
    if (coveredBy?.current) observer.observe(coveredBy.current);
    setup();

    return () => {
      stop();
      observer.disconnect();
      document.removeEventListener("visibilitychange", onVisibilityChange);
    };
  }, [cellSize, stepMs, intensity, accent, seeds, coveredBy]);

  return <canvas ref={canvasRef} className="maze-bg" aria-hidden="true" />;
}
