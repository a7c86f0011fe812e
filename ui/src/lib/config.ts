declare const __API_BASE_URL__: string;

/** Base URL of the game backend, fixed at build time; empty when the build has none. */
export const API_BASE_URL: string = __API_BASE_URL__;
