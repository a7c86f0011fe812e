#pragma once

#include <exception>

#include "patcher/records.h"

namespace quillmere {

// Runs a patcher operation so that whatever it throws comes back as its error: a body that breaks
// unexpectedly still gives its caller an answer and never takes the program down.
template <class Operation>
auto run_guarded(const Operation& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::exception& failure) {
    return Failure{PatcherError(error::Io{failure.what()})};
  } catch (...) {
    return Failure{PatcherError(error::Io{"the command failed unexpectedly"})};
  }
}

}  // namespace quillmere
