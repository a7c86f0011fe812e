#!/usr/bin/env node
// The release tool is TypeScript; tsx compiles it on the fly.
import { register } from "tsx/esm/api";

register();
await import("../src/cli/release.ts");
