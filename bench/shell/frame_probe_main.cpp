// The launcher's shell around the frame-time page. Beside it, a timer on the same event loop notes how
// long each of its turns took to come round: a turn much longer than the timer's period means the loop
// was blocked, whatever the page saw. Once a second it writes the gaps of that second to standard
// error as one line: "LOOP <end, ms since the Unix epoch> <gap ms> <gap ms> ...".
#include <glib.h>

#include <cstdio>
#include <string>

#include "shell/startup.h"

namespace {

constexpr guint kTickMilliseconds = 5;
constexpr gint64 kReportMicroseconds = G_USEC_PER_SEC;

struct LoopProbe {
  gint64 last_tick = 0;
  gint64 last_report = 0;
  std::string gaps;
};

gboolean on_tick(gpointer data) {
  auto& probe = *static_cast<LoopProbe*>(data);
  const gint64 now = g_get_monotonic_time();
  if (probe.last_tick != 0) {
    char gap[32];
    std::snprintf(gap, sizeof gap, " %.1f", static_cast<double>(now - probe.last_tick) / 1000.0);
    probe.gaps += gap;
  }
  probe.last_tick = now;
  if (now - probe.last_report >= kReportMicroseconds) {
    std::fprintf(stderr, "LOOP %.1f%s\n", static_cast<double>(g_get_real_time()) / 1000.0, probe.gaps.c_str());
    probe.gaps.clear();
    probe.last_report = now;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  // The shell runs the default main context, which this timer is attached to before the shell starts.
  static LoopProbe probe;
  probe.last_report = g_get_monotonic_time();
  g_timeout_add(kTickMilliseconds, &on_tick, &probe);
  return quillmere::run({.console_to_stdout = true});
}
