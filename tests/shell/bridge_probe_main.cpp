// The launcher's shell around a probe page whose console reaches standard output.
#include "lib/startup.h"

int main() { return quillmere::run({.console_to_stdout = true}); }
