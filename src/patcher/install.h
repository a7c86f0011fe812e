#pragma once

#include <filesystem>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Where a download is written before its digest is checked: beside the destination, named
// "<name>.part" when the name has a UTF-8 extension and "<stem>.tmp.part" otherwise.
std::filesystem::path temporary_path(const std::filesystem::path& destination);

// Downloads every changed file through its temporary file, verifies it, moves it into place, then
// records the manifest's version. Sends "patcher:progress" per received piece and "patcher:done" last.
// One run at a time per data directory: a second one, from any process, fails at once.
PatcherResult<void> patcher_install(PatcherHost& host);

}  // namespace quillmere
