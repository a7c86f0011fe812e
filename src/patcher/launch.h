#pragma once

#include <string>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Starts nothing: announces the install root with "patcher:launch" and answers "would launch: <root>".
PatcherResult<std::string> patcher_launch(PatcherHost& host);

}  // namespace quillmere
