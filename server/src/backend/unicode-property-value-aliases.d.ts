declare module "unicode-property-value-aliases-ecmascript" {
  /** For each Unicode property that regular expressions know, its values' aliases mapped to their full names. */
  const aliases: Map<string, Map<string, string>>;
  export default aliases;
}
