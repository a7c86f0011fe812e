// quillmere-patch: checks, repairs and locates a game installation from a terminal, with the same
// patcher and the same data directory as the launcher.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/limit_rate.h"
#include "cli/terminal_text.h"
#include "core/data_directory.h"
#include "core/json_text.h"
#include "core/version.h"
#include "patcher/build_config.h"
#include "patcher/game_folder.h"
#include "patcher/guarded.h"
#include "patcher/install.h"
#include "patcher/install_folder.h"
#include "patcher/launch.h"
#include "patcher/status.h"

namespace {

using quillmere::PatcherError;
using quillmere::Result;
using quillmere::cli::terminal_text;
using json = nlohmann::json;
namespace state = quillmere::state;

// An install stopped by a signal exits with neither of these. It exits with 128 plus the signal
// number, either from run_install or from StopOnSignal when its grace period runs out.
constexpr int kExitSuccess = 0;
constexpr int kExitPatcherError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: quillmere-patch status|install|launch|location|uninstall [--base-url URL] [--limit-rate RATE] [--json]\n"
    "       quillmere-patch move DIR [--base-url URL] [--json]\n"
    "       quillmere-patch --help|--version\n"
    "\n"
    "  status    compare the installed game with the current release\n"
    "  install   download and verify every changed file, then record the version\n"
    "  launch    print the directory the game would be started from\n"
    "  location  print the folder the game is installed in\n"
    "  move DIR  move the game into the empty folder DIR (a rename on the same file system; otherwise a\n"
    "            copy, verified, before the old one is removed), or use the game DIR already holds\n"
    "  uninstall remove the game's files, its temporary files and its records of the installed version;\n"
    "            sign-in and settings stay\n"
    "\n"
    "  --base-url URL  content server to use instead of the one built in\n"
    "  --limit-rate RATE  download at most RATE bytes per second, all files together; K, M or G\n"
    "                  multiply by 1024, 1024^2 or 1024^3 (at least 64K)\n"
    "  --json          one JSON object per line: events (and, for install, the bytes fetched and reused\n"
    "                  as {\"transfer\":...} before \"patcher:done\"), then {\"result\":...} or {\"error\":...}\n"
    "\n"
    "Exit status: 0 on success, 1 when the patcher fails (a status of \"error\" or \"notReady\"\n"
    "included), 2 on bad usage. An install stopped by SIGINT or SIGTERM keeps what it fetched for the\n"
    "next install to continue from, and exits with 130 or 143.\n";

// The first argument that matches one of these becomes the command. A later match is rejected as
// an unexpected argument.
constexpr std::string_view kCommands[] = {"status", "install", "launch", "location", "move", "uninstall"};

struct Options {
  std::string command;
  std::string folder;  // for move
  std::string base_url{quillmere::kApiBaseUrl};
  bool json_output = false;
  // Empty unless --limit-rate parsed. CliHost::download_limit hands it to the patcher as it is.
  std::optional<std::uint64_t> limit_rate;
};

// Options may come before or after the command, and a repeated option overrides the earlier one.
// On failure, the reason goes into problem and the result is empty. --help and --version never
// reach here, since main answers them first.
std::optional<Options> parse_options(int argc, char** argv, std::string& problem) {
  Options options;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--json") {
      options.json_output = true;
    } else if (argument == "--base-url") {
      if (i + 1 == arguments.size()) {
        problem = "--base-url needs a URL";
        return std::nullopt;
      }
      options.base_url = arguments[++i];
    } else if (argument.starts_with("--base-url=")) {
      options.base_url = argument.substr(std::string("--base-url=").size());
    } else if (argument == "--limit-rate" || argument.starts_with("--limit-rate=")) {
      std::string rate;
      // Tells "--limit-rate=RATE" apart from the two-word form. "--limit-rate=" leaves an empty
      // rate, which the parser refuses.
      if (argument != "--limit-rate") {
        rate = argument.substr(std::string("--limit-rate=").size());
      } else if (i + 1 < arguments.size()) {
        rate = arguments[++i];
      } else {
        problem = "--limit-rate needs a rate";
        return std::nullopt;
      }
      options.limit_rate = quillmere::cli::parse_limit_rate(rate);
      if (!options.limit_rate) {
        problem = "invalid rate " + rate + " for --limit-rate (bytes per second, with K, M or G, at least 64K)";
        return std::nullopt;
      }
    } else if (argument.starts_with("-")) {
      problem = "unknown option " + argument;
      return std::nullopt;
    } else if (options.command.empty() && std::ranges::find(kCommands, argument) != std::end(kCommands)) {
      options.command = argument;
    } else if (options.command == "move" && options.folder.empty() && !argument.empty()) {
      options.folder = argument;
    } else {
      problem = options.command.empty() ? "unknown command " + argument : "unexpected argument " + argument;
      return std::nullopt;
    }
  }
  if (options.command.empty()) {
    problem = "no command given";
    return std::nullopt;
  }
  if (options.command == "move" && options.folder.empty()) {
    problem = "move needs a folder";
    return std::nullopt;
  }
  return options;
}

// Divides by 1024 until the value is below 1024 or the unit is TiB. Whole bytes print without
// decimals and larger units with one, so 1023 gives "1023 B" and 1536 gives "1.5 KiB".
std::string binary_size(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

// "45 s left", "12 min left", "3 h 5 min left"; empty while unknown.
std::string time_left(std::optional<std::uint64_t> seconds) {
  if (!seconds) return {};
  if (*seconds < 60) return std::to_string(*seconds) + " s left";
  // Minutes round up. For example, 61 s gives "2 min left", and 3700 s gives 62 minutes, shown as
  // "1 h 2 min left".
  std::uint64_t minutes = (*seconds + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min left";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

// Draws one self-overwriting line on a terminal, at most ten times a second.
class ProgressLine {
 public:
  void update(const quillmere::ProgressEvent& event) {
    auto now = std::chrono::steady_clock::now();
    // The first event always draws. Any other event within 100 ms of the last drawing is dropped
    // and never drawn later.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    drawn_ = true;

    std::uint64_t done = event.overall_downloaded;
    std::uint64_t total = event.overall_total;
    // A total of 0 shows as a full bar. The fraction is clamped, so the bar never exceeds its
    // width.
    double fraction = total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;

    std::string file = terminal_text(event.file);
    // Keeps the last 29 bytes behind "...", so the name fits the 32-column field of the format
    // below.
    if (file.size() > 32) file = "..." + file.substr(file.size() - 29);
    constexpr int kBarWidth = 24;
    int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    // "\r\033[K" returns to the start of the line and erases it, so each drawing overwrites the
    // last one.
    std::fprintf(stdout, "\r\033[K%-32s [%s] %3d%%  %s / %s  %s/s  %s", file.c_str(), bar.c_str(),
                 static_cast<int>(fraction * 100), binary_size(done).c_str(), binary_size(total).c_str(),
                 binary_size(event.bytes_per_second).c_str(), time_left(event.seconds_left).c_str());
    std::fflush(stdout);
  }

  void finish() {
    // Erases only when something was drawn, so a run without progress leaves the terminal as it
    // was.
    if (drawn_) std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
  }

 private:
  std::chrono::steady_clock::time_point last_draw_;
  bool drawn_ = false;
};

// The patcher's host in a terminal: events go to standard output, as lines of JSON or as the progress line.
class CliHost final : public quillmere::PatcherHost {
 public:
  // The progress line and the move line appear only on an interactive standard output without
  // --json. Piped output shows neither.
  explicit CliHost(const Options& options)
      : options_(options), show_progress_(!options.json_output && ::isatty(STDOUT_FILENO)) {}

  std::string_view api_base_url() const override { return options_.base_url; }
  std::string_view manifest_public_key() const override { return quillmere::kManifestPublicKey; }
  Result<std::filesystem::path, std::string> app_data_dir() const override { return quillmere::resolve_app_data_dir(); }
  std::optional<std::uint64_t> download_limit() const override { return options_.limit_rate; }

  // In JSON, every event is a line of its own; on a terminal, only progress shows, as the progress line, and a
  // shortage of space is kept for the closing sentence.
  void emit(std::string_view event, const std::string& payload_json) noexcept override {
    // One mutex serialises every write to standard output. It also guards the transfer counts and
    // shortfall that the run_ functions read afterwards.
    std::lock_guard lock(output_mutex_);
    // Recorded in both output modes, so report_install_error can give the numbers after a refusal
    // for want of space.
    if (event == quillmere::kDiskSpaceEvent) {
      auto payload = json::parse(payload_json);
      shortfall_ = {payload["needed_bytes"].get<std::uint64_t>(), payload["free_bytes"].get<std::uint64_t>()};
    }
    if (event == quillmere::kMoveProgressEvent && show_progress_) {
      auto payload = json::parse(payload_json);
      auto done = payload["bytes_done"].get<std::uint64_t>(), total = payload["bytes_total"].get<std::uint64_t>();
      std::printf("\r\033[KMoving: %s / %s", binary_size(done).c_str(), binary_size(total).c_str());
      std::fflush(stdout);
      move_line_drawn_ = true;
    }
    // Outside JSON mode, no event is printed apart from the move progress drawn above.
    if (!options_.json_output) return;
    // The event name is escaped by dumping it as a JSON string. The payload is already JSON and is
    // inserted as it stands.
    std::printf("{\"event\":%s,\"payload\":%s}\n", json(event).dump().c_str(), payload_json.c_str());
    std::fflush(stdout);
  }
  void report_progress(const quillmere::ProgressEvent& progress) override {
    // In JSON mode, progress goes through the base class's handling, without this class's lock.
    if (options_.json_output) return PatcherHost::report_progress(progress);
    std::lock_guard lock(output_mutex_);
    if (show_progress_) progress_.update(progress);
  }

  // In JSON, a line of its own before "patcher:done"; on a terminal, kept for the closing sentence.
  void report_transfer(const quillmere::TransferCounts& counts) noexcept override {
    std::lock_guard lock(output_mutex_);
    // Kept in both modes. run_install prints it in a closing sentence after a successful terminal
    // install.
    transferred_ = counts;
    if (options_.json_output) {
      std::printf("{\"transfer\":{\"fetched_bytes\":%llu,\"reused_bytes\":%llu}}\n",
                  static_cast<unsigned long long>(counts.fetched_bytes),
                  static_cast<unsigned long long>(counts.reused_bytes));
      std::fflush(stdout);
    }
  }

  // Read by the run_ functions after the patcher call returns, under the same lock as the writers.
  std::optional<quillmere::TransferCounts> transferred() {
    std::lock_guard lock(output_mutex_);
    return transferred_;
  }
  std::optional<quillmere::DiskSpaceShortfall> shortfall() {
    std::lock_guard lock(output_mutex_);
    return shortfall_;
  }

  // Clears both kinds of line, so the sentence printed next starts at the left edge of an empty
  // line.
  void finish_progress() {
    std::lock_guard lock(output_mutex_);
    if (show_progress_) progress_.finish();
    if (move_line_drawn_) std::fputs("\r\033[K", stdout);
  }

 private:
  // This is a reference, so the Options given to the constructor must outlive the host, as main's
  // do.
  const Options& options_;
  const bool show_progress_;
  std::mutex output_mutex_;
  ProgressLine progress_;
  bool move_line_drawn_ = false;
  std::optional<quillmere::TransferCounts> transferred_;
  std::optional<quillmere::DiskSpaceShortfall> shortfall_;
};

std::string describe_status(const quillmere::PatcherState& status) {
  struct Visitor {
    std::string operator()(const state::Installed& s) const {
      return "Installed: version " + s.version + " is up to date.";
    }
    std::string operator()(const state::Outdated& s) const {
      return "Update available: " + s.local + " -> " + s.remote + ", " + binary_size(s.delta_bytes) + " to download.";
    }
    std::string operator()(const state::NotInstalled& s) const {
      std::string available = "Not installed: version " + s.remote + " is available, ";
      // Equal byte counts mean nothing is kept from an earlier download. Otherwise, the sentence
      // says what remains.
      if (s.remaining_bytes == s.total_bytes) return available + binary_size(s.total_bytes) + " to download.";
      return available + binary_size(s.remaining_bytes) + " of " + binary_size(s.total_bytes) +
             " left to download; the earlier download resumes.";
    }
    std::string operator()(const state::NotReady& s) const {
      return "Not ready: " + s.reason + ". Pass --base-url URL to name a content server.";
    }
    std::string operator()(const state::Error& s) const { return "Cannot check the installation: " + s.message; }
  };
  return std::visit(Visitor{}, status);
}

// A rejected command: its message as JSON, or on standard error.
int report_error(const Options& options, const PatcherError& error) {
  // With --json, errors go to standard output as JSON; otherwise they go to standard error. Either
  // way, the exit status is 1.
  if (options.json_output) std::printf("{\"error\":%s}\n", quillmere::error_to_json(error).c_str());
  else std::fprintf(stderr, "quillmere-patch: %s\n", terminal_text(error.message()).c_str());
  return kExitPatcherError;
}

// Wraps an already-serialised JSON value as {"result":...} on its own line.
void print_result(const std::string& json_text) { std::printf("{\"result\":%s}\n", json_text.c_str()); }

int run_status(const Options& options, CliHost& host) {
  auto status = quillmere::run_guarded([&] { return quillmere::patcher_status(host); });
  host.finish_progress();
  if (!status) return report_error(options, status.error());
  const auto& current = status->state;
  // Error and NotReady states come back as a successful status, yet the command still exits with
  // 1, as the usage text promises.
  bool failed_state = std::holds_alternative<state::Error>(current) || std::holds_alternative<state::NotReady>(current);
  if (options.json_output) print_result(quillmere::to_json(*status));
  else std::printf("%s\n", terminal_text(describe_status(current)).c_str());
  return failed_state ? kExitPatcherError : kExitSuccess;
}

// Turns SIGINT and SIGTERM into a request to stop the installation, from a thread of its own that waits for
// them, so that the installation winds down in order. The process exits on its own if that takes a second.
class StopOnSignal {
 public:
  explicit StopOnSignal(CliHost& host) : host_(host) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Blocked before the installation starts its threads, which inherit the mask, so only ours takes them.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    // The waiter inherits the blocked set as well. The signals therefore stay pending until its
    // sigtimedwait takes them, instead of ending the process.
    waiter_ = std::thread([this] { wait(); });
  }
  ~StopOnSignal() {
    // Set before the signal is sent, so the waiter, which checks finished_, does not treat that
    // SIGINT as a request to stop.
    finished_ = true;
    // One of the signals it waits for, sent to the waiting thread alone, ends its wait now rather than at its next
    // look, so that a finished installation does not linger before it exits.
    pthread_kill(waiter_.native_handle(), SIGINT);
    waiter_.join();
  }

  // 0 while no signal came.
  int signal() const { return received_; }

 private:
  void wait() {
    // With the 50 ms waits below, the forced exit comes a little under a second after the first
    // signal.
    constexpr auto kGrace = std::chrono::milliseconds(900);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    while (!finished_) {
      // The wait times out every 50 ms, so finished_ and the deadline are checked even when no
      // signal comes.
      const timespec look_again{0, 50'000'000};
      // Only the first signal counts: it records the number, sets the deadline and requests
      // cancellation. Later signals are taken and ignored.
      if (int received = sigtimedwait(&signals_, nullptr, &look_again); received > 0 && !deadline && !finished_) {
        received_ = received;
        deadline = std::chrono::steady_clock::now() + kGrace;
        host_.install_cancellation().request();
      }
      if (deadline && std::chrono::steady_clock::now() > *deadline && !finished_) {
        // Whatever holds the installation up, the temporary files on disk are whole up to their last write.
        host_.finish_progress();
        std::fputs("quillmere-patch: stopped; what was fetched is kept for the next install\n", stderr);
        // _Exit skips destructors and exit handlers. The status is 128 plus the signal number: 130
        // for SIGINT and 143 for SIGTERM.
        std::_Exit(128 + received_);
      }
    }
  }

  CliHost& host_;
  sigset_t signals_;
  std::atomic<bool> finished_ = false;
  // Written by the waiter and read through signal() by run_install on the main thread, hence
  // atomic.
  std::atomic<int> received_ = 0;
  std::thread waiter_;
};

// The numbers behind a refusal for want of space, when the installation said them.
int report_install_error(const Options& options, CliHost& host, const PatcherError& error) {
  int status = report_error(options, error);
  auto shortfall = host.shortfall();
  // The extra line appears only on a terminal, only for InsufficientDiskSpace, and only when a
  // disk-space event came before it.
  if (!options.json_output && shortfall && error.is<quillmere::error::InsufficientDiskSpace>()) {
    std::fprintf(stderr, "quillmere-patch: the install needs %s and %s is free\n",
                 binary_size(shortfall->needed_bytes).c_str(), binary_size(shortfall->free_bytes).c_str());
  }
  return status;
}

int run_install(const Options& options, CliHost& host) {
  // Constructed before the installation, so its threads start with the signals blocked. Its
  // destructor runs at return, after the result is printed, and stops and joins the waiter.
  StopOnSignal stop(host);
  auto installed = quillmere::run_guarded([&] { return quillmere::patcher_install(host); });
  host.finish_progress();
  if (!installed) return report_install_error(options, host, installed.error());
  // A cancelled install comes back as a successful return, not as an error.
  if (const auto* cancelled = std::get_if<quillmere::Cancelled>(&*installed)) {
    if (options.json_output) print_result(quillmere::to_json(*installed));
    else std::printf("Stopped: %s kept; run install again to continue.\n", binary_size(cancelled->kept_bytes).c_str());
    // The exit status is 128 plus the signal StopOnSignal recorded, for example 130 after SIGINT.
    return 128 + stop.signal();
  }
  if (options.json_output) {
    // The JSON result of a finished install is null. The transfer counts already went out on their
    // own line.
    print_result("null");
    return kExitSuccess;
  }
  std::printf("The game is installed and verified.\n");
  if (auto transferred = host.transferred()) {
    std::printf("Fetched %s, reused %s.\n", binary_size(transferred->fetched_bytes).c_str(),
                binary_size(transferred->reused_bytes).c_str());
  }
  return kExitSuccess;
}

int run_launch(const Options& options, CliHost& host) {
  auto launched = quillmere::run_guarded([&] { return quillmere::patcher_launch(host); });
  host.finish_progress();
  if (!launched) return report_error(options, launched.error());
  if (options.json_output) print_result(quillmere::to_json_string(*launched));
  else std::printf("%s\n", terminal_text(*launched).c_str());
  return kExitSuccess;
}

int run_location(const Options& options, CliHost& host) {
  auto folder = quillmere::run_guarded([&] { return quillmere::read_install_folder(host); });
  if (!folder) return report_error(options, folder.error());
  if (options.json_output) print_result(quillmere::to_json(*folder));
  else std::printf("%s\n", terminal_text(folder->path.string()).c_str());
  return kExitSuccess;
}

int run_move(const Options& options, CliHost& host) {
  std::error_code error;
  // A relative DIR is made absolute against the current directory before the patcher sees it.
  const std::filesystem::path destination = std::filesystem::absolute(options.folder, error);
  auto moved = quillmere::run_guarded([&] { return quillmere::patcher_move(host, destination); });
  host.finish_progress();
  if (!moved) return report_error(options, moved.error());
  if (options.json_output) print_result(quillmere::to_json(*moved));
  else if (moved->adopted)
    std::printf("Using the game already in %s; run status to see what to update.\n",
                terminal_text(moved->path.string()).c_str());
  else std::printf("The game is now in %s.\n", terminal_text(moved->path.string()).c_str());
  return kExitSuccess;
}

int run_uninstall(const Options& options, CliHost& host) {
  auto removed = quillmere::run_guarded([&] { return quillmere::patcher_uninstall(host); });
  if (!removed) return report_error(options, removed.error());
  if (options.json_output) {
    // The byte count goes out under the key removed_bytes inside the result object.
    print_result(quillmere::to_compact_json(nlohmann::ordered_json{{"removed_bytes", *removed}}));
  } else {
    std::printf("Uninstalled: removed %s of game files.\n", binary_size(*removed).c_str());
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, -h and --version are looked for anywhere before any parsing, so they win over every
  // other argument, even a bad one. For example, "quillmere-patch bogus --help" prints the usage
  // and exits 0.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return kExitSuccess;
    }
    if (std::string(argv[i]) == "--version") {
      std::printf("quillmere-patch %.*s\n", static_cast<int>(quillmere::kVersion.size()), quillmere::kVersion.data());
      return kExitSuccess;
    }
  }
  std::string problem;
  auto options = parse_options(argc, argv, problem);
  if (!options) {
    // A usage problem prints its reason and the full usage on standard error, then exits with 2.
    std::fprintf(stderr, "quillmere-patch: %s\n\n%s", terminal_text(problem).c_str(), kUsage);
    return kExitUsage;
  }

  CliHost host(*options);
  if (options->command == "status") return run_status(*options, host);
  if (options->command == "install") return run_install(*options, host);
  if (options->command == "location") return run_location(*options, host);
  if (options->command == "move") return run_move(*options, host);
  if (options->command == "uninstall") return run_uninstall(*options, host);
  // parse_options admits only commands from kCommands, so only launch reaches this line.
  return run_launch(*options, host);
}
