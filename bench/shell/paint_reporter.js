// Put first into the benchmark's copy of the page. Reports, on the console, when the document's time
// starts and when its first contentful paint happened, both in milliseconds since the Unix epoch, so
// that run.sh can set them against the moment it started the program.
console.log(`PAINT origin ${performance.timeOrigin.toFixed(1)}`);
new PerformanceObserver((entries) => {
  for (const entry of entries.getEntries()) {
    if (entry.name === "first-contentful-paint") {
      console.log(`PAINT fcp ${(performance.timeOrigin + entry.startTime).toFixed(1)}`);
    }
  }
}).observe({ type: "paint", buffered: true });
