// The launcher's shell around the page with the paint reporter; the page's console reaches the terminal.
#include "shell/startup.h"

int main() { return quillmere::run({.console_to_stdout = true}); }
