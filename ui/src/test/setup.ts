import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterAll, afterEach, vi } from "vitest";
import { MOCK_DELAY_MS } from "@/lib/backend/MockBackend";

const MOCK_ANSWER_DRAIN_MS = Math.max(...Object.values(MOCK_DELAY_MS)) + 100;

afterEach(() => {
  cleanup();
  // The build tools' tests run in Node, which has no storage.
  globalThis.localStorage?.clear();
});

// Answers still on their way when a file's last test ends arrive in unmounted providers; they must arrive
// while the document still exists, or React's scheduling fails after the environment is torn down.
afterAll(async () => {
  vi.useRealTimers();
  await new Promise((resolve) => setTimeout(resolve, MOCK_ANSWER_DRAIN_MS));
});
