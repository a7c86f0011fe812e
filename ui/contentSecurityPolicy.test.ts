import { contentSecurityPolicy, scriptHash } from "./contentSecurityPolicy";

const directive = (policy: string, name: string) =>
  policy.split("; ").find((entry) => entry.split(" ")[0] === name);

describe("contentSecurityPolicy", () => {
  it.each([
    ["no backend", "", "connect-src 'self'"],
    ["an https backend", "https://api.example.com", "connect-src 'self' https://api.example.com wss://api.example.com"],
    ["an http backend with a port", "http://127.0.0.1:8787", "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787"],
    ["a base URL with a path and query", "https://example.com:8443/api/v1/?x=1", "connect-src 'self' https://example.com:8443 wss://example.com:8443"],
    ["a default port", "https://example.com:443/", "connect-src 'self' https://example.com wss://example.com"],
  ])("connects to the page's own origin and %s", (_, apiBaseUrl, expected) => {
    expect(directive(contentSecurityPolicy(apiBaseUrl, []), "connect-src")).toBe(expected);
  });

  it.each(["ftp://files.example", "not a url", "javascript:alert(1)"])("refuses the base URL %s", (apiBaseUrl) => {
    expect(() => contentSecurityPolicy(apiBaseUrl, [])).toThrow();
  });

  it("loads only the page's own files and embeds, submits and rebases nothing", () => {
    const hashes = [scriptHash("a"), scriptHash("b")];
    expect(contentSecurityPolicy("", hashes)).toBe(
      "default-src 'self'; " +
        `script-src 'self' ${hashes[0]} ${hashes[1]}; ` +
        "style-src 'self'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; " +
        "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; " +
        "frame-ancestors 'none'",
    );
  });

  it("names a script by the Base64 SHA-256 of its bytes", () => {
    expect(scriptHash("alert(1)")).toBe("'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  });
});
