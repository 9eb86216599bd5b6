#pragma once

// How long the library stays in its process.

namespace korvane::api {

// Called once a chassis is connected. On Windows the library then stays loaded until the
// process ends: unloading it would destroy the chassis under the loader lock, and its threads
// cannot end while another thread holds that lock. Nothing elsewhere.
void keep_loaded() noexcept;

}  // namespace korvane::api
