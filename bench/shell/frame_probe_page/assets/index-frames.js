// Times the page's frames while it stands idle and while the launcher installs a release, and writes
// the results to the console, which the benchmark's probe build sends to the terminal:
//   FRAMES idle {...}, FRAMES install {...}, then FRAMES done.
// Something moves on every frame and the progress is drawn on every event, as the launcher's page does.
const SETTLE_MS = 3000;
const IDLE_MS = 10000;
// At 60 frames a second a frame is due every 16.7 ms; 50 ms means two frames missed in a row.
const LONG_GAP_MS = 50;

const spinner = document.getElementById("spinner");
const bar = document.getElementById("bar");
const status = document.getElementById("status");

let gaps = null;
let lastFrame;

function frame(now) {
  if (gaps && lastFrame !== undefined) gaps.push(now - lastFrame);
  lastFrame = now;
  spinner.style.transform = `rotate(${(now / 4) % 360}deg)`;
  requestAnimationFrame(frame);
}

const epoch = (now) => Number((performance.timeOrigin + now).toFixed(1));

function summary(recorded, startedAt, endedAt) {
  const sorted = [...recorded].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
  const round = (value) => Number(value.toFixed(1));
  return {
    start: epoch(startedAt),
    end: epoch(endedAt),
    frames: sorted.length,
    median: round(at(0.5)),
    p99: round(at(0.99)),
    max: round(sorted[sorted.length - 1]),
    longGaps: sorted.filter((gap) => gap > LONG_GAP_MS).length,
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function measure() {
  const shell = window.__QUILLMERE__;
  if (!shell) {
    console.log("FRAMES failed no bridge");
    return;
  }
  await sleep(SETTLE_MS);

  gaps = [];
  const idleStart = performance.now();
  await sleep(IDLE_MS);
  console.log(`FRAMES idle ${JSON.stringify(summary(gaps, idleStart, performance.now()))}`);

  let events = 0;
  let lastProgress = null;
  shell.listen("patcher:progress", (progress) => {
    events += 1;
    lastProgress = progress;
    bar.style.width = `${(100 * progress.overall_downloaded) / progress.overall_total}%`;
    status.textContent = `${progress.file}: ${progress.overall_downloaded} of ${progress.overall_total} bytes`;
  });
  gaps = [];
  const installStart = performance.now();
  let outcome = "resolved";
  try {
    await shell.invoke("patcher_install");
  } catch (error) {
    outcome = `rejected ${JSON.stringify(error)}`;
  }
  const installEnd = performance.now();
  const result = summary(gaps, installStart, installEnd);
  result.outcome = outcome;
  result.events = events;
  result.bytes = lastProgress ? lastProgress.overall_downloaded : 0;
  console.log(`FRAMES install ${JSON.stringify(result)}`);
  console.log("FRAMES done");
}

requestAnimationFrame(frame);
measure();
