#include "shell/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "assets/window_icon.h"
#include "core/app_id.h"
#include "core/data_directory.h"
#include "platform/url_policy.h"
#include "shell/app_handle.h"
#include "shell/command_table.h"
#include "shell/page_events.h"
#include "shell/page_links.h"
#include "shell/window_handlers.h"

namespace quillmere {
namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The running launcher as the page's commands see it.
class LauncherHandle final : public AppHandle {
 public:
  LauncherHandle(platform::Application& shell, PageEventStream& events, std::string_view api_base_url)
      : shell_(shell), events_(events), api_base_url_(api_base_url) {}

  std::string_view api_base_url() const override { return api_base_url_; }
  std::string_view manifest_public_key() const override { return kManifestPublicKey; }
  Result<std::filesystem::path, std::string> app_data_dir() const override { return resolve_app_data_dir(); }
  void emit(std::string_view event, const std::string& payload_json) noexcept override {
    try {
      events_.send(std::string(event), payload_json);
    } catch (...) {
      // An event that cannot be sent is dropped: the page asks for the state again when it needs it.
    }
  }
  void show_main_window() override { quillmere::show_main_window(shell_); }

 private:
  platform::Application& shell_;
  PageEventStream& events_;
  std::string_view api_base_url_;
};

// The context is built on a thread of its own with a large stack, and start-up waits for it.
std::optional<AppContext> build_context_on_large_stack() {
  struct Work {
    std::optional<AppContext> context;
    bool failed = false;
  } work;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto& work = *static_cast<Work*>(data);
        try {
          work.context = build_context();
        } catch (...) {
          work.failed = true;
        }
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(created));
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (work.failed || !work.context) {
    std::fprintf(stderr, "the application context failed during its creation\n");
    return std::nullopt;
  }
  return work.context;
}

}  // namespace

AppContext build_context() {
  auto icon_pixels = default_window_icon_rgba();
  return AppContext{
      .main_window =
          {
              .label = kMainWindowLabel,
              .title = std::string(kProductName),
              .width = 1280,
              .height = 800,
              .min_width = 1024,
              .min_height = 640,
              .start_uri = "quillmere://localhost/",
          },
      .default_window_icon = platform::TrayIconImage{32, 32, {icon_pixels.begin(), icon_pixels.end()}},
  };
}

int run(platform::Options options, std::string_view api_base_url, std::string_view link) {
  auto context = build_context_on_large_stack();
  if (!context) return kStartupFailure;

  // A link the page does not take is dropped here, and the launcher starts as it would without one.
  std::optional<std::string> route = page_route_for_link(link);
  std::vector<std::string> uris;
  if (route) {
    uris.emplace_back(link);
    context->main_window.start_uri = std::string(platform::kPageOrigin) + *route;
  }

  // One launcher per user: a later start only brings the running one forward, before it opens a window or
  // the data directory that the running one works in.
  auto instance = platform::claim_single_instance(kApplicationIdentifier, uris);
  if (!instance) {
    std::fprintf(stderr, "error while running the application: %s\n", instance.error().c_str());
    return kStartupFailure;
  }
  if (std::holds_alternative<platform::ActivatedRunningInstance>(*instance)) return 0;
  platform::InstanceClaim& claim = *std::get<std::unique_ptr<platform::InstanceClaim>>(*instance);

  auto shell = platform::create_application(options);
  if (!shell) {
    std::fprintf(stderr, "error while running the application: %s\n", shell.error().c_str());
    return kStartupFailure;
  }
  platform::Application& app = **shell;
  PageEventStream events(
      PageEventStream::Loop{
          .post = platform::post_to_event_loop,
          .post_after =
              [](PageEventStream::Clock::duration delay, std::function<void()> work) {
                // Rounded up, so that the wait is never shorter than asked.
                platform::post_to_event_loop_after(std::chrono::ceil<std::chrono::milliseconds>(delay),
                                                   std::move(work));
              },
      },
      [&app](const std::string& event, const std::string& payload_json) { app.send_to_pages(event, payload_json); });
  auto handle = std::make_shared<LauncherHandle>(app, events, api_base_url);
  claim.on_activate([&app](const platform::Activation& activation) { handle_activation(app, activation); });

  app.set_default_window_icon(context->default_window_icon);
  int status = app.run([&] {
    app.create_window(context->main_window, [handle](platform::Window& caller, platform::PageCall call,
                                                     std::shared_ptr<platform::Responder> responder) {
      run_page_call(caller, std::move(call), handle, std::move(responder));
    });
    if (auto ready = setup_shell(app, context->default_window_icon); !ready) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
      app.exit(kStartupFailure);
    }
  });
  // Running downloads are not waited for: the files placed so far stay, and the next install resumes.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace quillmere
