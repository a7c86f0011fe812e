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
  /** Where something in front hides the maze: cells entirely inside are not drawn. */
  covered?: { left: number; top: number; right: number; bottom: number };
}

/** The part of a 2D canvas context that drawing needs; lets tests count strokes. */
export type MazeCanvas = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "clearRect"
  | "save"
  | "restore"
  | "beginPath"
  | "rect"
  | "clip"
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

export function backingStoreSize(width: number, height: number, pixelRatio: number): { width: number; height: number } {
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
export function advanceMaze(maze: Maze, t: number, stepInterval: number, seeds: number, random: () => number): void {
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
 * How the maze looks at one moment: what a frame would draw, without drawing it. Two of them side by side
 * tell which cells a new frame has to redraw.
 */
export interface MazeFrame {
  /** The phase opacity; 0 when it is too low to draw anything. */
  opacity: number;
  /** Per cell: its brightness bucket, or −1 when it is not drawn. */
  bucket: Int8Array;
  /** Per cell: 1 when its walls are also in the highlight. */
  highlighted: Uint8Array;
  walls: Uint8Array;
  /** 0 when no highlight is drawn. */
  highlightLevel: number;
  /** Whether the look goes on changing with time alone (fades, highlights), with no step of the maze. */
  changing: boolean;
}

export function createFrame(cells: number): MazeFrame {
  return {
    opacity: 0,
    bucket: new Int8Array(cells).fill(-1),
    highlighted: new Uint8Array(cells),
    walls: new Uint8Array(cells),
    highlightLevel: 0,
    changing: false,
  };
}

export function describeFrame(maze: Maze, t: number, look: MazeLook, frame: MazeFrame): void {
  const opacity = phaseOpacity(maze, t);
  frame.opacity = opacity < 0.004 ? 0 : opacity;
  frame.bucket.fill(-1);
  frame.highlighted.fill(0);
  frame.walls.set(maze.walls);
  frame.highlightLevel = 0;
  frame.changing = maze.phase === "fade" || (maze.phase === "carve" && t - maze.phaseStart < CARVE_FADE_IN_MS);
  const size = look.cellSize;
  for (let index = 0; index < maze.visited.length; index++) {
    if (!maze.visited[index]) continue;
    const age = t - maze.carvedAt[index];
    if (age < CELL_FADE_IN_MS) frame.changing = true;
    if (frame.opacity === 0) continue;
    const fadeIn = Math.min(1, age / CELL_FADE_IN_MS);
    if (fadeIn <= 0.01) continue;
    const x = (index % maze.cols) * size;
    const y = Math.floor(index / maze.cols) * size;
    const weight = edgeWeight(x + size / 2, y + size / 2, look.width, look.height);
    if (weight < 0.02) continue;
    const covered = look.covered;
    if (covered && x >= covered.left && y >= covered.top && x + size <= covered.right && y + size <= covered.bottom) {
      continue;
    }
    frame.bucket[index] = brightnessBucket(weight * fadeIn);
    if (age < WALL_HIGHLIGHT_MS) {
      frame.highlighted[index] = 1;
      frame.highlightLevel = Math.max(frame.highlightLevel, (1 - age / WALL_HIGHLIGHT_MS) * weight);
    }
  }
  if (frame.highlightLevel <= 0.01) {
    frame.highlightLevel = 0;
    frame.highlighted.fill(0);
  }
}

/** A block of cells: columns col0 ≤ c < col1, rows row0 ≤ r < row1. */
export interface CellArea {
  col0: number;
  row0: number;
  col1: number;
  row1: number;
}

/** How far a cell's strokes reach beyond its square: half the line and the highlight's shadow. */
export const STROKE_REACH_PX = 4;

/**
 * Strokes the cells of `area` (all of them when it is null) as `frame` describes them, with at most six
 * strokes (five brightness buckets and the highlight) however many cells there are.
 */
function strokeCells(
  ctx: MazeCanvas,
  maze: Maze,
  frame: MazeFrame,
  look: MazeLook,
  area: CellArea | null,
  newPath: PathFactory,
): void {
  const buckets: Path2D[] = [];
  for (let i = 0; i < BUCKETS; i++) buckets.push(newPath());
  const highlight = newPath();
  const size = look.cellSize;
  const col0 = area ? Math.max(0, area.col0) : 0;
  const row0 = area ? Math.max(0, area.row0) : 0;
  const col1 = area ? Math.min(maze.cols, area.col1) : maze.cols;
  const row1 = area ? Math.min(maze.rows, area.row1) : maze.rows;
  for (let row = row0; row < row1; row++) {
    for (let col = col0; col < col1; col++) {
      const index = row * maze.cols + col;
      const bucket = frame.bucket[index];
      if (bucket < 0) continue;
      const walls = frame.walls[index];
      addWalls(buckets[bucket], walls, col * size, row * size, size);
      if (frame.highlighted[index]) addWalls(highlight, walls, col * size, row * size, size);
    }
  }

  const opacity = frame.opacity;
  ctx.lineWidth = 1;
  ctx.lineCap = "butt";
  ctx.lineJoin = "miter";
  ctx.shadowBlur = 0;
  for (let i = 0; i < BUCKETS; i++) {
    ctx.strokeStyle = `rgba(${look.accent}, ${((look.intensity * (i + 0.5)) / BUCKETS) * opacity})`;
    ctx.stroke(buckets[i]);
  }
  if (frame.highlightLevel > 0) {
    const level = frame.highlightLevel;
    ctx.strokeStyle = `rgba(${look.accent}, ${Math.min(0.9, look.intensity + 0.35) * level * opacity})`;
    ctx.shadowBlur = 2;
    ctx.shadowColor = `rgba(${look.accent}, ${0.4 * level * opacity})`;
    ctx.stroke(highlight);
    ctx.shadowBlur = 0;
  }
}

/** Clears the canvas and draws the whole of `frame`. */
export function paintFrame(
  ctx: MazeCanvas,
  maze: Maze,
  frame: MazeFrame,
  look: MazeLook,
  pixelRatio: number,
  newPath: PathFactory,
): void {
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.clearRect(0, 0, look.width, look.height);
  if (frame.opacity > 0) strokeCells(ctx, maze, frame, look, null, newPath);
}

/** Draws the maze as it looks at time t, the whole canvas. */
export function drawMaze(
  ctx: MazeCanvas,
  maze: Maze,
  t: number,
  look: MazeLook,
  pixelRatio: number,
  newPath: PathFactory,
): void {
  const frame = createFrame(maze.visited.length);
  describeFrame(maze, t, look, frame);
  paintFrame(ctx, maze, frame, look, pixelRatio, newPath);
}

function cellChanged(index: number, before: MazeFrame, after: MazeFrame): boolean {
  const shown = before.bucket[index] >= 0 || after.bucket[index] >= 0;
  if (!shown) return false;
  if (before.bucket[index] !== after.bucket[index] || before.highlighted[index] !== after.highlighted[index])
    return true;
  if (before.walls[index] !== after.walls[index]) return true;
  const lit = before.highlighted[index] || after.highlighted[index];
  return lit === 1 && before.highlightLevel !== after.highlightLevel;
}

/**
 * The blocks of cells whose look differs between two frames, one per group of touching changed cells;
 * null when the whole canvas changes (the phase opacity moved, which tints every cell).
 */
export function changedAreas(maze: Maze, before: MazeFrame, after: MazeFrame): CellArea[] | null {
  if (before.opacity !== after.opacity) return null;
  if (after.opacity === 0) return [];
  const { cols, rows } = maze;
  const changed = new Uint8Array(cols * rows);
  for (let index = 0; index < changed.length; index++) {
    if (cellChanged(index, before, after)) changed[index] = 1;
  }
  const areas: CellArea[] = [];
  const pending: number[] = [];
  for (let start = 0; start < changed.length; start++) {
    if (changed[start] !== 1) continue;
    const area = { col0: cols, row0: rows, col1: 0, row1: 0 };
    changed[start] = 2;
    pending.push(start);
    while (pending.length > 0) {
      const index = pending.pop()!;
      const col = index % cols;
      const row = Math.floor(index / cols);
      area.col0 = Math.min(area.col0, col);
      area.row0 = Math.min(area.row0, row);
      area.col1 = Math.max(area.col1, col + 1);
      area.row1 = Math.max(area.row1, row + 1);
      for (let r = Math.max(0, row - 1); r <= Math.min(rows - 1, row + 1); r++) {
        for (let c = Math.max(0, col - 1); c <= Math.min(cols - 1, col + 1); c++) {
          const next = r * cols + c;
          if (changed[next] !== 1) continue;
          changed[next] = 2;
          pending.push(next);
        }
      }
    }
    areas.push(area);
  }
  return areas;
}

/**
 * Brings the canvas from `before` (what it shows; null when it shows nothing known) to `after`,
 * redrawing only the areas that changed. Each area is cleared and redrawn inside a clip that is aligned
 * to device pixels, from every cell whose strokes reach into it, so its pixels come out as a whole
 * redraw would make them.
 */
export function paintChanges(
  ctx: MazeCanvas,
  maze: Maze,
  before: MazeFrame | null,
  after: MazeFrame,
  look: MazeLook,
  pixelRatio: number,
  newPath: PathFactory,
): void {
  const areas = before ? changedAreas(maze, before, after) : null;
  if (!areas) {
    paintFrame(ctx, maze, after, look, pixelRatio, newPath);
    return;
  }
  if (areas.length === 0) return;
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  const size = look.cellSize;
  const devicePixel = (css: number, round: (n: number) => number) => round(css * pixelRatio) / pixelRatio;
  for (const area of areas) {
    const x0 = devicePixel(Math.max(0, area.col0 * size - STROKE_REACH_PX), Math.floor);
    const y0 = devicePixel(Math.max(0, area.row0 * size - STROKE_REACH_PX), Math.floor);
    const x1 = devicePixel(Math.min(look.width, area.col1 * size + STROKE_REACH_PX), Math.ceil);
    const y1 = devicePixel(Math.min(look.height, area.row1 * size + STROKE_REACH_PX), Math.ceil);
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0, y0, x1 - x0, y1 - y0);
    ctx.clip();
    ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
    // Cells one further out draw the walls on the area's border and reach into it.
    const around = { col0: area.col0 - 1, row0: area.row0 - 1, col1: area.col1 + 1, row1: area.row1 + 1 };
    strokeCells(ctx, maze, after, look, around, newPath);
    ctx.restore();
  }
}

/**
 * Carving steps drawn in one frame. A repaint costs WebKit about as much however little of the canvas changed
 * (the page is painted again wherever the maze changed, the noise over the window included), so the carving
 * is drawn every fifth step: the maze grows as fast, five cells at a time.
 */
export const STEPS_PER_CARVE_FRAME = 5;

/**
 * Whether a frame with `stepsSinceDrawn` carving steps not yet drawn can wait for the next step: only while
 * carving, and not while the new maze fades in as a whole.
 */
export function drawingCanWait(maze: Maze, t: number, stepsSinceDrawn: number): boolean {
  return maze.phase === "carve" && t - maze.phaseStart >= CARVE_FADE_IN_MS && stepsSinceDrawn < STEPS_PER_CARVE_FRAME;
}

/**
 * How often the fade-out is drawn. Each of its frames repaints the whole canvas, and at ten a second the faint
 * maze still fades without a visible step (each frame dims it by a few hundredths of its faint brightness).
 */
export const FADE_FRAME_MS = 100;

/**
 * When the maze next needs a frame. The fade-out is drawn every FADE_FRAME_MS. Everything else moves on at
 * the carving's pace: a frame at each step, and after the last step one a step interval apart while cells
 * still fade in or glow; once the held maze is still, the next frame is the one that starts the fade-out.
 */
export function nextFrameDue(maze: Maze, frame: MazeFrame, t: number, stepInterval: number): number {
  if (maze.phase === "fade") return t + FADE_FRAME_MS;
  if (maze.phase === "carve") return maze.lastStep + stepInterval;
  const holdEnds = maze.phaseStart + HOLD_MS;
  return frame.changing ? Math.min(t + stepInterval, holdEnds) : holdEnds;
}

/** Moves every moment the maze remembers `delta` ms later, so that it goes on from where it stood. */
export function shiftMazeTime(maze: Maze, delta: number): void {
  for (let index = 0; index < maze.carvedAt.length; index++) {
    if (maze.visited[index]) maze.carvedAt[index] += delta;
  }
  maze.phaseStart += delta;
  maze.lastStep += delta;
}
