import {
  FADE_FRAME_MS,
  FADE_OUT_MS,
  HOLD_MS,
  WALL_BOTTOM,
  WALL_LEFT,
  WALL_RIGHT,
  WALL_TOP,
  advanceMaze,
  backingStoreSize,
  brightnessBucket,
  changedAreas,
  createFrame,
  createMaze,
  describeFrame,
  drawMaze,
  edgeWeight,
  gridSize,
  nextFrameDue,
  paintChanges,
  phaseOpacity,
  seedCells,
  shiftMazeTime,
  stepCarver,
  type MazeCanvas,
} from "./maze";

const first = () => 0;

describe("grid and canvas size", () => {
  it.each([
    [800, 600, 32, 25, 19],
    [10, 10, 32, 1, 1],
    [0, 0, 32, 1, 1],
    [64, 65, 32, 2, 3],
  ])("%i×%i px at cell %i gives %i columns and %i rows", (w, h, cell, cols, rows) => {
    expect(gridSize(w, h, cell)).toEqual({ cols, rows });
  });

  it.each([
    [800.6, 600.2, 2, 1601, 1200],
    [0.2, 0, 1, 1, 1],
    [100, 50, 1.5, 150, 75],
  ])("%f×%f at ratio %f backs onto %i×%i", (w, h, ratio, bw, bh) => {
    expect(backingStoreSize(w, h, ratio)).toEqual({ width: bw, height: bh });
  });
});

describe("reset", () => {
  it("places seeds on alternating rows across the width", () => {
    expect(seedCells(20, 10, 3)).toEqual([
      { col: 3, row: 3 },
      { col: 10, row: 6 },
      { col: 16, row: 3 },
    ]);
  });

  it("starts every cell closed and each distinct seed as a carver", () => {
    const maze = createMaze(20, 10, 3, 1000);
    expect(maze.carvers).toEqual([[3 * 20 + 3], [6 * 20 + 10], [3 * 20 + 16]]);
    expect(Array.from(maze.walls).every((w) => w === 15)).toBe(true);
    expect(maze.visited.reduce((a, b) => a + b, 0)).toBe(3);
    expect(maze.carvedAt[3 * 20 + 3]).toBe(1000);
    expect(maze).toMatchObject({ phase: "carve", phaseStart: 1000, lastStep: 1000 });
  });

  it("drops a seed that falls on a cell another seed already took", () => {
    const maze = createMaze(1, 1, 3, 0);
    expect(maze.carvers).toEqual([[0]]);
  });
});

describe("carver step", () => {
  it.each([
    ["up", 0.0, 1 * 3 + 1, 0 * 3 + 1, WALL_TOP, WALL_BOTTOM],
    ["right", 0.26, 1 * 3 + 1, 1 * 3 + 2, WALL_RIGHT, WALL_LEFT],
    ["down", 0.51, 1 * 3 + 1, 2 * 3 + 1, WALL_BOTTOM, WALL_TOP],
    ["left", 0.99, 1 * 3 + 1, 1 * 3 + 0, WALL_LEFT, WALL_RIGHT],
  ])("chooses %s from the neighbours in order up, right, down, left", (_dir, r, from, to, wallFrom, wallTo) => {
    const maze = createMaze(3, 3, 0, 0);
    maze.visited[from] = 1;
    const stack = [from];
    expect(stepCarver(maze, stack, 50, () => r)).toBe(true);
    expect(stack).toEqual([from, to]);
    expect(maze.walls[from]).toBe(15 & ~wallFrom);
    expect(maze.walls[to]).toBe(15 & ~wallTo);
    expect(maze.visited[to]).toBe(1);
    expect(maze.carvedAt[to]).toBe(50);
  });

  it("only considers neighbours inside the grid that are not yet visited", () => {
    const maze = createMaze(2, 2, 0, 0);
    maze.visited.set([1, 1, 0, 1]);
    const stack = [0];
    stepCarver(maze, stack, 1, () => 0.99);
    expect(stack).toEqual([0, 2]);
  });

  it("backs up when the top cell is walled in, and does nothing on an empty stack", () => {
    const maze = createMaze(1, 2, 0, 0);
    maze.visited.fill(1);
    const stack = [0, 1];
    expect(stepCarver(maze, stack, 1, first)).toBe(true);
    expect(stack).toEqual([0]);
    expect(stepCarver(maze, [], 1, first)).toBe(false);
  });

  it("carves a perfect maze: every cell reached, cells − 1 passages", () => {
    const maze = createMaze(12, 9, 1, 0);
    let t = 0;
    while (maze.phase === "carve") advanceMaze(maze, (t += 60), 58, 1, Math.random);
    expect(maze.visited.every((v) => v === 1)).toBe(true);
    const openSides = Array.from(maze.walls).reduce(
      (n, w) => n + [WALL_TOP, WALL_RIGHT, WALL_BOTTOM, WALL_LEFT].filter((side) => !(w & side)).length,
      0,
    );
    expect(openSides / 2).toBe(12 * 9 - 1);
  });
});

describe("cycle", () => {
  it("steps no more often than the interval", () => {
    const maze = createMaze(4, 4, 1, 0);
    advanceMaze(maze, 57, 58, 1, first);
    expect(maze.carvers[0]).toHaveLength(1);
    advanceMaze(maze, 58, 58, 1, first);
    expect(maze.carvers[0]).toHaveLength(2);
    expect(maze.lastStep).toBe(58);
  });

  it("holds, fades and starts a new maze from the seeds", () => {
    const maze = createMaze(1, 1, 1, 0);
    advanceMaze(maze, 100, 58, 1, first); // the lone seed backs out
    advanceMaze(maze, 200, 58, 1, first); // nothing left to carve
    expect(maze).toMatchObject({ phase: "hold", phaseStart: 200 });
    advanceMaze(maze, 200 + HOLD_MS - 1, 58, 1, first);
    expect(maze.phase).toBe("hold");
    advanceMaze(maze, 200 + HOLD_MS, 58, 1, first);
    expect(maze).toMatchObject({ phase: "fade", phaseStart: 200 + HOLD_MS });
    const end = 200 + HOLD_MS + FADE_OUT_MS;
    advanceMaze(maze, end, 58, 1, first);
    expect(maze).toMatchObject({ phase: "carve", phaseStart: end, carvers: [[0]] });
    expect(maze.carvedAt[0]).toBe(end);
  });

  it.each([
    ["carve", 0, 0],
    ["carve", 400, 0.5],
    ["carve", 2000, 1],
    ["hold", 9000, 1],
    ["fade", 0, 1],
    ["fade", 900, 0.5],
    ["fade", 5000, 0],
  ] as const)("in %s, %i ms after the phase began, opacity is %f", (phase, elapsed, opacity) => {
    const maze = createMaze(1, 1, 1, 0);
    maze.phase = phase;
    maze.phaseStart = 1000;
    expect(phaseOpacity(maze, 1000 + elapsed)).toBeCloseTo(opacity);
  });
});

describe("edge weight and buckets", () => {
  it.each([
    [50, 50, 1],
    [0, 50, 0],
    [25, 50, 0.84375],
    [40, 40, 1],
    [10, 90, 0.216],
  ])("a cell centred at (%i, %i) in 100×100 weighs %f", (cx, cy, weight) => {
    expect(edgeWeight(cx, cy, 100, 100)).toBeCloseTo(weight);
  });

  it.each([
    [0, 0],
    [0.19, 0],
    [0.2, 1],
    [0.79, 3],
    [0.8, 4],
    [1, 4],
  ])("strength %f falls in bucket %i", (strength, bucket) => {
    expect(brightnessBucket(strength)).toBe(bucket);
  });
});

describe("drawing", () => {
  class FakePath {
    segments = 0;
    moveTo() {}
    lineTo() {
      this.segments++;
    }
  }
  function fakeCanvas() {
    const strokes: Array<{ style: string; shadow: number; segments: number }> = [];
    const ctx = {
      strokeStyle: "",
      shadowBlur: 0,
      setTransform: vi.fn(),
      clearRect: vi.fn(),
      stroke(path: FakePath) {
        strokes.push({ style: String(this.strokeStyle), shadow: this.shadowBlur, segments: path.segments });
      },
    };
    return { ctx: ctx as unknown as MazeCanvas, strokes, raw: ctx };
  }
  const look = { width: 320, height: 320, cellSize: 32, intensity: 0.3, accent: "111, 215, 180" };
  const newPath = () => new FakePath() as unknown as Path2D;

  it("strokes five buckets and one highlight however many cells are visible", () => {
    const maze = createMaze(10, 10, 1, 0);
    maze.visited.fill(1);
    maze.carvedAt.fill(0);
    maze.carvedAt[55] = 1500; // just carved, so highlighted
    maze.phase = "hold";
    const { ctx, strokes, raw } = fakeCanvas();
    drawMaze(ctx, maze, 1600, look, 2, newPath);
    expect(raw.setTransform).toHaveBeenCalledWith(2, 0, 0, 2, 0, 0);
    expect(strokes).toHaveLength(6);
    const alpha = (style: string) => Number(/^rgba\(111, 215, 180, ([\d.]+)\)$/.exec(style)?.[1]);
    expect(strokes.slice(0, 5).map((s) => alpha(s.style))).toEqual(
      [0.03, 0.09, 0.15, 0.21, 0.27].map((a) => expect.closeTo(a, 6)),
    );
    expect(strokes[5].shadow).toBe(2);
    expect(strokes[5].segments).toBe(4);
  });

  it("skips edge cells and cells too young to show, and draws nothing when faded out", () => {
    const maze = createMaze(10, 10, 1, 0);
    maze.visited.fill(0);
    maze.visited[0] = 1; // corner: weight 0
    maze.visited[55] = 1;
    maze.carvedAt[55] = 1000; // age 0 at t = 1000
    maze.phase = "hold";
    const wide = { ...look, width: 3200, height: 3200 };
    const { ctx, strokes } = fakeCanvas();
    drawMaze(ctx, maze, 1000, wide, 1, newPath);
    expect(strokes.reduce((n, s) => n + s.segments, 0)).toBe(0);

    maze.phase = "fade";
    maze.phaseStart = 0;
    const faded = fakeCanvas();
    drawMaze(faded.ctx, maze, FADE_OUT_MS, wide, 1, newPath);
    expect(faded.strokes).toHaveLength(0);
    expect(faded.raw.clearRect).toHaveBeenCalled();
  });
});

describe("drawing only what changes", () => {
  const look = { width: 340, height: 238, cellSize: 34, intensity: 0.28, accent: "111, 215, 180" };
  const FRAME_MS = 1000 / 60;

  /** The same random sequence for every driver, so that two runs carve the same maze. */
  function randomSequence() {
    let state = 12345;
    return () => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state / 2147483648;
    };
  }

  it("sleeps through frames that would change nothing, and the maze keeps its timing", () => {
    const start = 1000;
    const everyFrame = createMaze(10, 7, 3, start);
    const onlyWhenDue = createMaze(10, 7, 3, start);
    const randomA = randomSequence();
    const randomB = randomSequence();
    const frame = createFrame(70);
    let due = start;
    let framesDrawn = 0;
    let sawHold = false;
    for (let n = 1; n * FRAME_MS < 40_000; n++) {
      const t = start + n * FRAME_MS;
      advanceMaze(everyFrame, t, 58, 3, randomA);
      if (t >= due) {
        advanceMaze(onlyWhenDue, t, 58, 3, randomB);
        describeFrame(onlyWhenDue, t, look, frame);
        due = nextFrameDue(onlyWhenDue, frame, t, 58);
        framesDrawn++;
      }
      sawHold ||= everyFrame.phase === "hold";
      expect(onlyWhenDue.phase).toBe(everyFrame.phase);
      expect(onlyWhenDue.phaseStart).toBe(everyFrame.phaseStart);
      expect(onlyWhenDue.lastStep).toBe(everyFrame.lastStep);
      expect(onlyWhenDue.walls).toEqual(everyFrame.walls);
      expect(onlyWhenDue.carvedAt).toEqual(everyFrame.carvedAt);
    }
    expect(sawHold).toBe(true);
    // About three cycles of 12 s: carving at one frame a step, the still hold with none, the fade-out ten
    // times a second.
    expect(framesDrawn).toBeLessThan((40_000 / FRAME_MS) * 0.3);
  });

  it("draws the fade-out ten times a second and everything else at the carving's pace", () => {
    const maze = createMaze(10, 7, 1, 0);
    const frame = createFrame(70);
    describeFrame(maze, 100, look, frame);
    expect(nextFrameDue(maze, frame, 100, 58)).toBe(58); // the next step, fade-ins or not

    maze.phase = "hold";
    maze.phaseStart = 1500;
    maze.carvedAt[0] = 1400;
    maze.visited[0] = 1;
    describeFrame(maze, 2000, look, frame);
    expect(frame.changing).toBe(true); // a cell still fading in after the last step
    expect(nextFrameDue(maze, frame, 2000, 58)).toBe(2058);

    maze.carvedAt.fill(-5000);
    describeFrame(maze, 2000, look, frame);
    expect(frame.changing).toBe(false);
    expect(nextFrameDue(maze, frame, 2000, 58)).toBe(1500 + HOLD_MS);
    expect(nextFrameDue(maze, { ...frame, changing: true }, 1500 + HOLD_MS - 10, 58)).toBe(1500 + HOLD_MS);

    maze.phase = "fade";
    describeFrame(maze, 9500, look, frame);
    expect(nextFrameDue(maze, frame, 9500, 58)).toBe(9500 + FADE_FRAME_MS);
  });

  it("redraws only the cells around a step, and the whole canvas when the phase opacity moves", () => {
    const maze = createMaze(10, 7, 1, 0);
    const random = randomSequence();
    const before = createFrame(70);
    const after = createFrame(70);
    for (let t = 58; t <= 58 * 20; t += 58) advanceMaze(maze, t, 58, 1, random);
    describeFrame(maze, 5000, look, before);
    describeFrame(maze, 5000, look, after);
    expect(changedAreas(maze, before, after)).toEqual([]);

    // One carved cell: it and the neighbour that lost a wall change, nothing else.
    maze.lastStep = 5000 - 58;
    advanceMaze(maze, 5000, 58, 1, random);
    describeFrame(maze, 5700, look, after);
    const areas = changedAreas(maze, before, after)!;
    expect(areas).toHaveLength(1);
    const { col0, row0, col1, row1 } = areas[0];
    expect((col1 - col0) * (row1 - row0)).toBeLessThanOrEqual(2);

    maze.phase = "fade";
    maze.phaseStart = 5000;
    describeFrame(maze, 5100, look, after);
    expect(changedAreas(maze, before, after)).toBeNull();
  });

  it("clears and redraws each changed area inside a clip on whole device pixels", () => {
    const maze = createMaze(10, 7, 1, 0);
    maze.visited.fill(1);
    maze.carvedAt.fill(-5000);
    maze.phase = "hold";
    maze.phaseStart = -1000;
    const before = createFrame(70);
    const after = createFrame(70);
    describeFrame(maze, 0, look, before);
    maze.carvedAt[3 * 10 + 4] = -100; // highlighted again, in the middle
    describeFrame(maze, 0, look, after);
    const calls: string[] = [];
    const ctx = {
      setTransform: vi.fn(),
      save: () => calls.push("save"),
      restore: () => calls.push("restore"),
      beginPath: vi.fn(),
      rect: (x: number, y: number, w: number, h: number) => calls.push(`rect ${x} ${y} ${w} ${h}`),
      clip: () => calls.push("clip"),
      clearRect: (x: number, y: number, w: number, h: number) => calls.push(`clear ${x} ${y} ${w} ${h}`),
      stroke: () => calls.push("stroke"),
    } as unknown as MazeCanvas;
    const path = () => ({ moveTo() {}, lineTo() {} }) as unknown as Path2D;
    paintChanges(ctx, maze, before, after, look, 1.5, path);
    // Cell (4, 3) at 34 px spans 136–170 × 102–136; 4 px more each side for the strokes' reach, on the
    // 1.5× pixel grid.
    const x0 = Math.floor(132 * 1.5) / 1.5;
    const y0 = Math.floor(98 * 1.5) / 1.5;
    const x1 = Math.ceil(174 * 1.5) / 1.5;
    const y1 = Math.ceil(140 * 1.5) / 1.5;
    expect(calls).toEqual([
      "save",
      `rect ${x0} ${y0} ${x1 - x0} ${y1 - y0}`,
      "clip",
      `clear ${x0} ${y0} ${x1 - x0} ${y1 - y0}`,
      ...Array(6).fill("stroke"),
      "restore",
    ]);
  });

  it("leaves out the cells entirely behind a covering element, and only those", () => {
    const maze = createMaze(10, 7, 1, 0);
    maze.visited.fill(1);
    maze.carvedAt.fill(-5000);
    maze.phase = "hold";
    const frame = createFrame(70);
    // Cells (3..6, 2..4) are 102–238 × 68–170 px; the cover ends 1 px short of the last column.
    describeFrame(maze, 0, { ...look, covered: { left: 102, top: 68, right: 237, bottom: 170 } }, frame);
    const hidden = [...frame.bucket.keys()].filter((index) => frame.bucket[index] < 0);
    const expected = [];
    for (let row = 2; row <= 4; row++) for (let col = 3; col <= 5; col++) expected.push(row * 10 + col);
    // Edge cells too faint to draw are left out anyway.
    const uncovered = createFrame(70);
    describeFrame(maze, 0, look, uncovered);
    const faint = [...uncovered.bucket.keys()].filter((index) => uncovered.bucket[index] < 0);
    expect(hidden.sort((a, b) => a - b)).toEqual([...new Set([...expected, ...faint])].sort((a, b) => a - b));
  });

  it("moves every remembered moment by the time the maze was paused", () => {
    const maze = createMaze(10, 7, 2, 100);
    const carved = maze.carvers.map((stack) => stack[0]);
    shiftMazeTime(maze, 5000);
    expect([maze.phaseStart, maze.lastStep]).toEqual([5100, 5100]);
    for (const index of carved) expect(maze.carvedAt[index]).toBe(5100);
    expect(maze.carvedAt.filter((t, index) => !maze.visited[index] && t !== 0)).toHaveLength(0);
  });
});
