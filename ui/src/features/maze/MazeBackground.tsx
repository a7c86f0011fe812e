import { useEffect, useRef } from "react";
import { advanceMaze, backingStoreSize, createMaze, drawMaze, gridSize, type Maze } from "./maze";

export interface MazeBackgroundProps {
  cellSize?: number;
  stepMs?: number;
  intensity?: number;
  /** Three comma-separated channel values, e.g. "111, 215, 180". */
  accent?: string;
  seeds?: number;
}

/** Mazes carved, held and faded in an endless cycle behind the content of its positioned container. */
export function MazeBackground({
  cellSize = 32,
  stepMs = 58,
  intensity = 0.3,
  accent = "111, 215, 180",
  seeds = 3,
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

    const setup = () => {
      const ratio = window.devicePixelRatio || 1;
      // The observer also reports the size it starts with; only a real change restarts the maze.
      if (maze && canvas.clientWidth === width && canvas.clientHeight === height && ratio === pixelRatio) return;
      width = canvas.clientWidth;
      height = canvas.clientHeight;
      pixelRatio = ratio;
      const store = backingStoreSize(width, height, pixelRatio);
      canvas.width = store.width;
      canvas.height = store.height;
      const { cols, rows } = gridSize(width, height, cellSize);
      maze = createMaze(cols, rows, seeds, performance.now());
    };

    let frame = 0;
    const draw = (t: number) => {
      if (maze) {
        advanceMaze(maze, t, stepMs, seeds, Math.random);
        drawMaze(ctx, maze, t, { width, height, cellSize, intensity, accent }, pixelRatio, () => new Path2D());
      }
      frame = requestAnimationFrame(draw);
    };

    const observer = new ResizeObserver(setup);
    observer.observe(canvas);
    setup();
    frame = requestAnimationFrame(draw);

    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, [cellSize, stepMs, intensity, accent, seeds]);

  return <canvas ref={canvasRef} className="maze-bg" aria-hidden="true" />;
}
