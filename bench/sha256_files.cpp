// quillmere-bench-sha256 FILE...: hashes each file with the patcher's own sha256_of, one after the
// other, and prints "digest  path" lines like sha256sum, so its output can be checked against
// other tools and its time set beside theirs.
#include <cstdio>

#include "patcher/verify.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    auto digest = quillmere::sha256_of(argv[i]);
    if (!digest) {
      std::fprintf(stderr, "quillmere-bench-sha256: %s: %s\n", argv[i], digest.error().description.c_str());
      return 1;
    }
    std::printf("%s  %s\n", digest->c_str(), argv[i]);
  }
  return 0;
}
