/*
 * Stands in for a platform window in tests. Each action asked of it is appended to `calls` as a
 * short string, in call order, so a test can compare the whole sequence. Each query answers from a
 * public member the test sets, or from a fixed value. show, hide and focus report success, except
 * show while refuse_show is set. A close request is only stored in close_handler, so a test fires
 * one by calling that handler itself.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillmere::testing {

// A window that records what was asked of it, in `calls`, and answers questions from its public members.
class FakeWindow final : public platform::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  bool show() override {
    calls.push_back("show");
    // The call is recorded before the refusal, so a test sees that showing was attempted even
    // though visible keeps its old value.
    if (refuse_show) return false;
    visible = true;
    return true;
  }
  bool hide() override {
    calls.push_back("hide");
    visible = false;
    return true;
  }
  bool focus() override {
    calls.push_back("focus");
    return true;
  }
  std::optional<bool> is_visible() const override {
    // Lets a test reach callers that fall back on a default for unknown visibility;
    // toggle_main_window, for example, treats it as hidden and shows the window.
    if (visibility_unknown) return std::nullopt;
    return visible;
  }
  void on_close_requested(std::function<bool()> handler) override { close_handler = std::move(handler); }

  void start_dragging() override { calls.push_back("drag"); }
  void toggle_maximize() override { calls.push_back("maximize"); }
  void open_url(const std::string& url) override { calls.push_back("open " + url); }
  void route_page(const std::string& path) override { calls.push_back("route " + path); }
  void accept_activation(const platform::ActivationTokens& tokens) override {
    // Both token fields are joined with single spaces, so an empty field leaves a doubled or
    // trailing space in the recorded string.
    calls.push_back("activation " + tokens.activation_token + " " + tokens.desktop_startup_id);
  }
  void choose_folder(const std::string& title, const std::filesystem::path& start,
                     std::function<void(std::optional<std::filesystem::path>)> chosen) override {
    calls.push_back("choose folder " + title + " at " + start.string());
    // The callback runs before choose_folder returns, with folder_to_choose as the answer, so no
    // event loop is needed.
    chosen(folder_to_choose);
  }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return true; }
  bool is_resizable() const override { return true; }
  std::string title() const override { return window_title; }
  // Fixed answers: a scale of 2 and a 2560 by 1600 inner size, whatever the test sets.
  int scale_factor() const override { return 2; }
  Size inner_size() const override { return {2560, 1600}; }

  bool visible = true;
  bool visibility_unknown = false;
  bool refuse_show = false;
  bool maximized = false;
  std::optional<std::filesystem::path> folder_to_choose;  // nothing: the player cancels the chooser
  std::string window_title = "Quillmere";
  std::vector<std::string> calls;
  std::function<bool()> close_handler;

 private:
  std::string label_;
};

}  // namespace quillmere::testing
