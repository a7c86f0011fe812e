export const CELL_FADE_IN_MS = 1100;
export const WALL_HIGHLIGHT_MS = 650;
export const HOLD_MS = 7500;
export const FADE_OUT_MS = 1800;
const CARVE_FADE_IN_MS = 800;
const BUCKETS = 5;

export const WALL_TOP = 1;
export const WALL_RIGHT = 2;
export const WALL_BOTTOM = 4;
export const WALL_LEFT = 8;
const ALL_WALLS = WALL_TOP | WALL_RIGHT | WALL_BOTTOM | WALL_LEFT;

export type MazePhase = "carve" | "hold" | "fade";

/** Cells are indexed row-major (index = row × cols + col) in flat typed arrays so that a frame allocates nothing. */
export interface Maze {
  cols: number;
  rows: number;
  visited: Uint8Array;
  walls: Uint8Array;
  carvedAt: Float64Array;
  carvers: number[][];
  phase: MazePhase;
  phaseStart: number;
  lastStep: number;
}

export interface MazeLook {
  width: number;
  height: number;
  cellSize: number;
  intensity: number;
  /** Three comma-separated channel values, e.g. "111, 215, 180". */
  accent: string;
}

/** The part of a 2D canvas context that drawing needs; lets tests count strokes. */
export type MazeCanvas = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "clearRect"
  | "stroke"
  | "strokeStyle"
  | "lineWidth"
  | "lineCap"
  | "lineJoin"
  | "shadowBlur"
  | "shadowColor"
>;

export type PathFactory = () => Path2D;

export function gridSize(width: number, height: number, cellSize: number): { cols: number; rows: number } {
  return {
    cols: Math.max(1, Math.ceil(width / cellSize)),
    rows: Math.max(1, Math.ceil(height / cellSize)),
  };
}

export function backingStoreSize(
  width: number,
  height: number,
  pixelRatio: number,
): { width: number; height: number } {
  return {
    width: Math.max(1, Math.floor(width * pixelRatio)),
    height: Math.max(1, Math.floor(height * pixelRatio)),
  };
}

/** Seeds sit on two staggered rows so that neighbouring carvers start apart and meet in the middle. */
export function seedCells(cols: number, rows: number, seeds: number): Array<{ col: number; row: number }> {
  const cells: Array<{ col: number; row: number }> = [];
  for (let s = 0; s < seeds; s++) {
    cells.push({
      col: Math.floor((cols * (s + 0.5)) / seeds),
      row: Math.floor(rows * (s % 2 === 0 ? 0.38 : 0.62)),
    });
  }
  return cells;
}

export function createMaze(cols: number, rows: number, seeds: number, now: number): Maze {
  const maze: Maze = {
    cols,
    rows,
    visited: new Uint8Array(cols * rows),
    walls: new Uint8Array(cols * rows),
    carvedAt: new Float64Array(cols * rows),
    carvers: [],
    phase: "carve",
    phaseStart: now,
    lastStep: now,
  };
  resetMaze(maze, seeds, now);
  return maze;
}

export function resetMaze(maze: Maze, seeds: number, now: number): void {
  maze.visited.fill(0);
  maze.walls.fill(ALL_WALLS);
  maze.carvedAt.fill(0);
  maze.carvers = [];
  for (const { col, row } of seedCells(maze.cols, maze.rows, seeds)) {
    const index = row * maze.cols + col;
    // With fewer cells than seeds two seeds can land on one cell; the second is dropped.
    if (maze.visited[index]) continue;
    maze.visited[index] = 1;
    maze.carvedAt[index] = now;
    maze.carvers.push([index]);
  }
  maze.phase = "carve";
  maze.phaseStart = now;
  maze.lastStep = now;
}

/** Neighbour offsets in the order up, right, down, left, with the wall each side loses. */
const DIRECTIONS = [
  { dCol: 0, dRow: -1, wall: WALL_TOP, opposite: WALL_BOTTOM },
  { dCol: 1, dRow: 0, wall: WALL_RIGHT, opposite: WALL_LEFT },
  { dCol: 0, dRow: 1, wall: WALL_BOTTOM, opposite: WALL_TOP },
  { dCol: -1, dRow: 0, wall: WALL_LEFT, opposite: WALL_RIGHT },
] as const;

/** One step of randomised depth-first carving; returns whether the stack or the grid changed. */
export function stepCarver(maze: Maze, stack: number[], now: number, random: () => number): boolean {
  if (stack.length === 0) return false;
  const current = stack[stack.length - 1];
  const col = current % maze.cols;
  const row = Math.floor(current / maze.cols);
  const open: Array<{ index: number; wall: number; opposite: number }> = [];
  for (const { dCol, dRow, wall, opposite } of DIRECTIONS) {
    const c = col + dCol;
    const r = row + dRow;
    if (c < 0 || r < 0 || c >= maze.cols || r >= maze.rows) continue;
    const index = r * maze.cols + c;
    if (!maze.visited[index]) open.push({ index, wall, opposite });
  }
  if (open.length === 0) {
    stack.pop();
    return true;
  }
  const next = open[Math.floor(random() * open.length)];
  maze.walls[current] &= ~next.wall;
  maze.walls[next.index] &= ~next.opposite;
  maze.visited[next.index] = 1;
  maze.carvedAt[next.index] = now;
  stack.push(next.index);
  return true;
}

/** Moves the carve → hold → fade → carve cycle on to time t. */
export function advanceMaze(
  maze: Maze,
  t: number,
  stepInterval: number,
  seeds: number,
  random: () => number,
): void {
  if (maze.phase === "carve") {
    if (t - maze.lastStep < stepInterval) return;
    let changed = false;
    for (const stack of maze.carvers) {
      if (stepCarver(maze, stack, t, random)) changed = true;
    }
    maze.lastStep = t;
    if (!changed && maze.carvers.every((stack) => stack.length === 0)) {
      maze.phase = "hold";
      maze.phaseStart = t;
    }
  } else if (maze.phase === "hold") {
    if (t - maze.phaseStart >= HOLD_MS) {
      maze.phase = "fade";
      maze.phaseStart = t;
    }
  } else if (t - maze.phaseStart >= FADE_OUT_MS) {
    resetMaze(maze, seeds, t);
  }
}

export function phaseOpacity(maze: Maze, t: number): number {
  const elapsed = t - maze.phaseStart;
  if (maze.phase === "carve") return Math.min(1, elapsed / CARVE_FADE_IN_MS);
  if (maze.phase === "hold") return 1;
  return 1 - Math.min(1, elapsed / FADE_OUT_MS);
}

/** Smoothstep falloff that keeps the maze away from the container's edges. */
export function edgeWeight(cx: number, cy: number, width: number, height: number): number {
  const dx = Math.min(cx, width - cx) / (width / 2);
  const dy = Math.min(cy, height - cy) / (height / 2);
  const v = Math.min(1, Math.max(0, 1.5 * Math.min(dx, dy)));
  return v * v * (3 - 2 * v);
}

export function brightnessBucket(strength: number): number {
  return Math.min(BUCKETS - 1, Math.floor(strength * BUCKETS));
}

function addWalls(path: Path2D, walls: number, x: number, y: number, size: number): void {
  if (walls & WALL_TOP) {
    path.moveTo(x, y);
    path.lineTo(x + size, y);
  }
  if (walls & WALL_RIGHT) {
    path.moveTo(x + size, y);
    path.lineTo(x + size, y + size);
  }
  if (walls & WALL_BOTTOM) {
    path.moveTo(x, y + size);
    path.lineTo(x + size, y + size);
  }
  if (walls & WALL_LEFT) {
    path.moveTo(x, y);
    path.lineTo(x, y + size);
  }
}

/**
 * Draws one frame with at most six strokes (five brightness buckets and the highlight), however many
 * cells there are, so that the cost of a frame does not grow with the window.
 */
export function drawMaze(
  ctx: MazeCanvas,
  maze: Maze,
  t: number,
  look: MazeLook,
  pixelRatio: number,
  newPath: PathFactory,
): void {
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.clearRect(0, 0, look.width, look.height);
  const opacity = phaseOpacity(maze, t);
  if (opacity < 0.004) return;

  const buckets: Path2D[] = [];
  for (let i = 0; i < BUCKETS; i++) buckets.push(newPath());
  const highlight = newPath();
  let highlightLevel = 0;
  const size = look.cellSize;

  for (let index = 0; index < maze.visited.length; index++) {
    if (!maze.visited[index]) continue;
    const age = t - maze.carvedAt[index];
    const fadeIn = Math.min(1, age / CELL_FADE_IN_MS);
    if (fadeIn <= 0.01) continue;
    const x = (index % maze.cols) * size;
    const y = Math.floor(index / maze.cols) * size;
    const weight = edgeWeight(x + size / 2, y + size / 2, look.width, look.height);
    if (weight < 0.02) continue;
    const walls = maze.walls[index];
    addWalls(buckets[brightnessBucket(weight * fadeIn)], walls, x, y, size);
    if (age < WALL_HIGHLIGHT_MS) {
      addWalls(highlight, walls, x, y, size);
      highlightLevel = Math.max(highlightLevel, (1 - age / WALL_HIGHLIGHT_MS) * weight);
    }
  }

  ctx.lineWidth = 1;
  ctx.lineCap = "butt";
  ctx.lineJoin = "miter";
  ctx.shadowBlur = 0;
  for (let i = 0; i < BUCKETS; i++) {
    ctx.strokeStyle = `rgba(${look.accent}, ${(look.intensity * (i + 0.5)) / BUCKETS * opacity})`;
    ctx.stroke(buckets[i]);
  }
  if (highlightLevel > 0.01) {
    ctx.strokeStyle = `rgba(${look.accent}, ${Math.min(0.9, look.intensity + 0.35) * highlightLevel * opacity})`;
    ctx.shadowBlur = 2;
    ctx.shadowColor = `rgba(${look.accent}, ${0.4 * highlightLevel * opacity})`;
    ctx.stroke(highlight);
    ctx.shadowBlur = 0;
  }
}
