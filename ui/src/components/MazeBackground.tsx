import { useEffect, useRef, type RefObject } from "react";
import {
  advanceMaze,
  createFrame,
  createMaze,
  describeFrame,
  drawingCanWait,
  gridSize,
  nextFrameDue,
  paintChanges,
  shiftMazeTime,
  STROKE_REACH_PX,
  tileGrid,
  TILE_PX,
  type Maze,
  type MazeFrame,
  type MazeLook,
  type TileCanvas,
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
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const box = boxRef.current;
    // Purely decorative: where the platform cannot follow the maze's size or draw on a canvas, show nothing.
    if (!box || typeof ResizeObserver === "undefined") return;

    let canvases: TileCanvas[] = [];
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
    let hiddenSince: number | null = null;

    const stop = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      clearTimeout(wakeTimer);
      wakeTimer = undefined;
    };

    const render = (t: number) => {
      frame = 0;
      if (!maze) return;
      const lastStep = maze.lastStep;
      advanceMaze(maze, t, stepMs, seeds, Math.random);
      if (maze.lastStep !== lastStep) stepsSinceDrawn++;
      if (shown && drawingCanWait(maze, t, stepsSinceDrawn)) {
        schedule(nextFrameDue(maze, shown, t, stepMs) - t);
        return;
      }
      stepsSinceDrawn = 0;
      const next = spare ?? createFrame(maze.visited.length);
      const look = { width, height, cellSize, intensity, accent, covered };
      describeFrame(maze, t, look, next);
      paintChanges(canvases, maze, shown, next, look, pixelRatio, () => new Path2D());
      spare = shown;
      shown = next;
      schedule(nextFrameDue(maze, next, t, stepMs) - t);
    };

    // Frames in which nothing would change are not asked for: the loop sleeps on a timer until the next
    // step or phase change, and the frame it then asks for carries the same timestamps as before.
    const schedule = (wait: number) => {
      if (wait <= 0) {
        frame = requestAnimationFrame(render);
        return;
      }
      wakeTimer = setTimeout(() => {
        wakeTimer = undefined;
        frame = requestAnimationFrame(render);
      }, wait);
    };

    const restart = () => {
      stop();
      if (hiddenSince === null) frame = requestAnimationFrame(render);
    };

    // Inside the covering element by its corner radius and the strokes' reach, in the canvas's coordinates.
    const measureCover = (): MazeLook["covered"] => {
      const element = coveredBy?.current;
      if (!element) return undefined;
      const cover = element.getBoundingClientRect();
      const origin = box.getBoundingClientRect();
      const inset = (parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0) + STROKE_REACH_PX;
      return {
        left: cover.left - origin.left + inset,
        top: cover.top - origin.top + inset,
        right: cover.right - origin.left - inset,
        bottom: cover.bottom - origin.top - inset,
      };
    };

    // A grid of canvases over the box; none when the platform cannot draw on one.
    const layTiles = (): TileCanvas[] => {
      const laid: TileCanvas[] = [];
      const elements: HTMLCanvasElement[] = [];
      for (const tile of tileGrid(width, height, pixelRatio, TILE_PX)) {
        const canvas = document.createElement("canvas");
        const ctx = canvas.getContext("2d");
        if (!ctx) return [];
        canvas.width = Math.max(1, Math.round(tile.width * pixelRatio));
        canvas.height = Math.max(1, Math.round(tile.height * pixelRatio));
        Object.assign(canvas.style, {
          left: `${tile.x}px`,
          top: `${tile.y}px`,
          width: `${tile.width}px`,
          height: `${tile.height}px`,
        });
        elements.push(canvas);
        laid.push({ ctx, tile });
      }
      box.replaceChildren(...elements);
      return laid;
    };

    const setup = () => {
      const ratio = window.devicePixelRatio || 1;
      const cover = measureCover();
      // The observer also reports the sizes it starts with; only a real change restarts the maze, and a
      // cover that moved or changed size only redraws it.
      const resized = !maze || box.clientWidth !== width || box.clientHeight !== height || ratio !== pixelRatio;
      if (!resized && JSON.stringify(cover) === JSON.stringify(covered)) return;
      covered = cover;
      if (resized) {
        width = box.clientWidth;
        height = box.clientHeight;
        pixelRatio = ratio;
        canvases = layTiles();
        if (canvases.length === 0) return;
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
    observer.observe(box);
    if (coveredBy?.current) observer.observe(coveredBy.current);
    setup();

    return () => {
      stop();
      observer.disconnect();
      document.removeEventListener("visibilitychange", onVisibilityChange);
      box.replaceChildren();
    };
  }, [cellSize, stepMs, intensity, accent, seeds, coveredBy]);

  return <div ref={boxRef} className="maze-bg" aria-hidden="true" />;
}
