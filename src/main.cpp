#include "lib/startup.h"

int main() { return quillmere::run(); }
