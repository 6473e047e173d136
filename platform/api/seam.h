// The seam between the show and its platform: display/ and driver/ are
// C-style callers that expect failure codes, so no exception may leave a call
// of windows_api.h or bass.h. Each layer's entry points run their bodies
// through Answer, which turns whatever they throw (memory for a container,
// a back end's own failure) into the call's documented failure. Not for use
// outside platform/.
#pragma once

#include <new>

namespace seam {

// body(), or `outOfMemory` when it throws std::bad_alloc and `failure` when
// it throws anything else.
template <typename R, typename Body>
R Answer(R outOfMemory, R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return failure;
  }
}

// The same with one failure for every exception.
template <typename R, typename Body>
R Answer(R failure, Body&& body) noexcept {
  return Answer(failure, failure, static_cast<Body&&>(body));
}

}  // namespace seam
