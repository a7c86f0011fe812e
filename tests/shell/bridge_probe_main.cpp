// The launcher's shell around a page whose console reaches standard output: the bridge's probe page, or the
// launcher's own. QUILLMERE_PROBE_API_BASE_URL, when set, points the patcher at a test's own content server.
#include <cstdlib>

#include "shell/startup.h"

int main() {
  const char* api_base_url = std::getenv("QUILLMERE_PROBE_API_BASE_URL");
  return quillmere::run({.console_to_stdout = true}, api_base_url ? api_base_url : quillmere::kApiBaseUrl);
}
