// quillmere-patch: checks, repairs and locates a game installation from a terminal, with the same
// patcher and the same data directory as the launcher.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/dispatcher.h"
#include "patcher/build_config.h"
#include "patcher/locations.h"

namespace {

using quillmere::AppHandle;
using quillmere::CommandCall;
using quillmere::Result;
using json = nlohmann::json;

constexpr int kExitSuccess = 0;
constexpr int kExitPatcherError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: quillmere-patch status|install|launch [--base-url URL] [--json]\n"
    "\n"
    "  status    compare the installed game with the current release\n"
    "  install   download and verify every changed file, then record the version\n"
    "  launch    print the directory the game would be started from\n"
    "\n"
    "  --base-url URL  content server to use instead of the one built in\n"
    "  --json          one JSON object per line: events (and, for install, the bytes fetched and reused\n"
    "                  as {\"transfer\":...} before \"patcher:done\"), then {\"result\":...} or {\"error\":...}\n"
    "\n"
    "Exit status: 0 on success, 1 when the patcher fails (a status of \"error\" or \"notReady\"\n"
    "included), 2 on bad usage.\n";

struct Options {
  std::string command;
  std::string base_url{quillmere::kApiBaseUrl};
  bool json_output = false;
};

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
    } else if (argument.starts_with("-")) {
      problem = "unknown option " + argument;
      return std::nullopt;
    } else if (options.command.empty() &&
               (argument == "status" || argument == "install" || argument == "launch")) {
      options.command = argument;
    } else {
      problem = options.command.empty() ? "unknown command " + argument : "unexpected argument " + argument;
      return std::nullopt;
    }
  }
  if (options.command.empty()) {
    problem = "no command given";
    return std::nullopt;
  }
  return options;
}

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

// Draws one self-overwriting line on a terminal, at most ten times a second.
class ProgressLine {
 public:
  void update(const json& event) {
    auto now = std::chrono::steady_clock::now();
    if (!started_) started_ = now;
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    drawn_ = true;

    auto done = event.value("overall_downloaded", std::uint64_t{0});
    auto total = event.value("overall_total", std::uint64_t{0});
    double fraction = total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
    double seconds = std::chrono::duration<double>(now - *started_).count();
    std::uint64_t rate = seconds > 0.2 ? static_cast<std::uint64_t>(static_cast<double>(done) / seconds) : 0;

    std::string file = event.value("file", std::string());
    if (file.size() > 32) file = "..." + file.substr(file.size() - 29);
    constexpr int kBarWidth = 24;
    int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    std::fprintf(stdout, "\r\033[K%-32s [%s] %3d%%  %s / %s  %s/s", file.c_str(), bar.c_str(),
                 static_cast<int>(fraction * 100), binary_size(done).c_str(), binary_size(total).c_str(),
                 binary_size(rate).c_str());
    std::fflush(stdout);
  }

  void finish() {
    if (drawn_) std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> started_;
  std::chrono::steady_clock::time_point last_draw_;
  bool drawn_ = false;
};

class CliApp final : public AppHandle {
 public:
  explicit CliApp(const Options& options)
      : options_(options), show_progress_(!options.json_output && ::isatty(STDOUT_FILENO)) {}

  std::string_view api_base_url() const override { return options_.base_url; }
  std::string_view manifest_public_key() const override { return quillmere::kManifestPublicKey; }
  Result<std::filesystem::path, std::string> app_data_dir() const override {
    return quillmere::resolve_app_data_dir();
  }
  void show_main_window() override {}

  void emit(std::string_view event, const std::string& payload_json) noexcept override {
    std::lock_guard lock(output_mutex_);
    if (options_.json_output) {
      std::printf("{\"event\":%s,\"payload\":%s}\n", json(event).dump().c_str(), payload_json.c_str());
      std::fflush(stdout);
    } else if (show_progress_ && event == "patcher:progress") {
      progress_.update(json::parse(payload_json, nullptr, false));
    }
  }

  // In JSON, a line of its own before "patcher:done"; on a terminal, kept for the closing sentence.
  void report_transfer(const quillmere::TransferCounts& counts) noexcept override {
    std::lock_guard lock(output_mutex_);
    transferred_ = counts;
    if (options_.json_output) {
      std::printf("{\"transfer\":{\"fetched_bytes\":%llu,\"reused_bytes\":%llu}}\n",
                  static_cast<unsigned long long>(counts.fetched_bytes),
                  static_cast<unsigned long long>(counts.reused_bytes));
      std::fflush(stdout);
    }
  }

  std::optional<quillmere::TransferCounts> transferred() {
    std::lock_guard lock(output_mutex_);
    return transferred_;
  }

  void finish_progress() {
    std::lock_guard lock(output_mutex_);
    if (show_progress_) progress_.finish();
  }

 private:
  const Options& options_;
  const bool show_progress_;
  std::mutex output_mutex_;
  ProgressLine progress_;
  std::optional<quillmere::TransferCounts> transferred_;
};

struct Answer {
  bool resolved = false;
  std::string json_text;
};

class PromiseResponder final : public quillmere::Responder {
 public:
  std::future<Answer> answer() { return promise_.get_future(); }
  void resolve(std::string json_text) override { promise_.set_value({true, std::move(json_text)}); }
  void reject(std::string json_text) override { promise_.set_value({false, std::move(json_text)}); }

 private:
  std::promise<Answer> promise_;
};

std::string describe_status(const json& state) {
  const std::string kind = state.value("kind", "");
  if (kind == "installed") return "Installed: version " + state.value("version", "") + " is up to date.";
  if (kind == "outdated") {
    return "Update available: " + state.value("local", "") + " -> " + state.value("remote", "") + ", " +
           binary_size(state.value("delta_bytes", std::uint64_t{0})) + " to download.";
  }
  if (kind == "notInstalled") {
    return "Not installed: version " + state.value("remote", "") + " is available, " +
           binary_size(state.value("total_bytes", std::uint64_t{0})) + " to download.";
  }
  if (kind == "notReady") {
    return "Not ready: " + state.value("reason", "") + ". Pass --base-url URL to name a content server.";
  }
  return "Cannot check the installation: " + state.value("message", "");
}

bool is_failed_state(const json& state) {
  const std::string kind = state.value("kind", "");
  return kind == "error" || kind == "notReady";
}

int report(const Options& options, const Answer& answer, const std::optional<quillmere::TransferCounts>& transferred) {
  json value = json::parse(answer.json_text, nullptr, false);
  bool failed_state = answer.resolved && options.command == "status" && is_failed_state(value["state"]);
  int status = !answer.resolved || failed_state ? kExitPatcherError : kExitSuccess;

  if (options.json_output) {
    std::printf("{\"%s\":%s}\n", answer.resolved ? "result" : "error", answer.json_text.c_str());
    return status;
  }
  if (!answer.resolved) {
    std::fprintf(stderr, "quillmere-patch: %s\n", value.is_string() ? value.get<std::string>().c_str() : "");
    return status;
  }
  if (options.command == "status") {
    std::printf("%s\n", describe_status(value["state"]).c_str());
  } else if (options.command == "install") {
    std::printf("The game is installed and verified.\n");
    if (transferred) {
      std::printf("Fetched %s, reused %s.\n", binary_size(transferred->fetched_bytes).c_str(),
                  binary_size(transferred->reused_bytes).c_str());
    }
  } else {
    std::printf("%s\n", value.is_string() ? value.get<std::string>().c_str() : "");
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return kExitSuccess;
    }
  }
  std::string problem;
  auto options = parse_options(argc, argv, problem);
  if (!options) {
    std::fprintf(stderr, "quillmere-patch: %s\n\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  }

  auto app = std::make_shared<CliApp>(*options);
  auto responder = std::make_shared<PromiseResponder>();
  auto answer = responder->answer();
  quillmere::dispatch_command(CommandCall{
      .name = "patcher_" + options->command,
      .arguments = json::object(),
      .app = app,
      .responder = responder,
  });
  Answer result = answer.get();
  app->finish_progress();
  return report(*options, result, app->transferred());
}
