#include "patcher/launch.h"

#include "patcher/locations.h"

namespace quillmere {

PatcherResult<std::string> patcher_launch(PatcherHost& host) {
  auto root = install_root(host);
  if (!root) return Failure{std::move(root).error()};
  // The payload serialiser shows invalid UTF-8 in the path as U+FFFD.
  host.emit("patcher:launch", to_json_string(root->string()));
  return "would launch: " + root->string();
}

}  // namespace quillmere
