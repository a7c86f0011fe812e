#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.h"

namespace quillmere::testing {

struct SentEvent {
  std::string name;
  std::string payload;
};

// The application as a test sees it: a chosen base URL, data directory (with the configuration directory in it)
// and manifest key, and a record of every event.
class FakeApp final : public AppHandle {
 public:
  FakeApp(std::string base_url, std::optional<std::filesystem::path> data_dir, std::string manifest_public_key = {})
      : base_url_(std::move(base_url)),
        data_dir_(std::move(data_dir)),
        manifest_public_key_(std::move(manifest_public_key)) {}

  std::string_view api_base_url() const override { return base_url_; }
  std::string_view manifest_public_key() const override { return manifest_public_key_; }
  Result<std::filesystem::path, std::string> app_data_dir() const override {
    if (!data_dir_) return Failure{std::string("unknown path")};
    return *data_dir_;
  }
  // Beside the data directory's own files, so that no test reads or writes the settings of whoever runs it.
  Result<std::filesystem::path, std::string> app_config_dir() const override {
    if (!data_dir_) return Failure{std::string("unknown path")};
    return *data_dir_ / "config";
  }
  void emit(std::string_view event, const std::string& payload_json) noexcept override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload_json});
  }
  void report_transfer(const TransferCounts& counts) noexcept override {
    std::lock_guard lock(mutex_);
    transferred_ = counts;
  }
  std::optional<std::uint64_t> free_space(const std::filesystem::path& directory) const override {
    std::lock_guard lock(mutex_);
    return free_space_ ? *free_space_ : AppHandle::free_space(directory);
  }
  // What the install sees as free where it writes, instead of the real file system's; nothing for a file
  // system that cannot say.
  void pretend_free_space(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    free_space_ = bytes;
  }
  void show_main_window() override {
    std::lock_guard lock(mutex_);
    ++windows_shown_;
  }

  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<SentEvent> events_named(std::string_view name) const {
    std::vector<SentEvent> matching;
    for (auto& event : events()) {
      if (event.name == name) matching.push_back(event);
    }
    return matching;
  }
  std::optional<TransferCounts> transferred() const {
    std::lock_guard lock(mutex_);
    return transferred_;
  }
  int windows_shown() const {
    std::lock_guard lock(mutex_);
    return windows_shown_;
  }

 private:
  std::string base_url_;
  std::optional<std::filesystem::path> data_dir_;
  std::string manifest_public_key_;
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
  int windows_shown_ = 0;
  std::optional<TransferCounts> transferred_;
  std::optional<std::optional<std::uint64_t>> free_space_;  // unset: the real file system's
};

}  // namespace quillmere::testing
