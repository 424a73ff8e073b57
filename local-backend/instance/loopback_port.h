#pragma once

namespace kovra::localbackend {

// A free loopback port when `wanted` is 0; otherwise `wanted` when nothing
// listens on it (connections of an earlier server still winding down do not
// count), else -1.
int freeLoopbackPort(int wanted);

}  // namespace kovra::localbackend
