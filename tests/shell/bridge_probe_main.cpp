// The launcher's shell around a page whose console reaches standard output: the bridge's probe page, or
// the launcher's own.
#include "lib/startup.h"

int main() { return quillmere::run({.console_to_stdout = true}); }
