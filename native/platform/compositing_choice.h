#pragma once

// Whether the engine composites its pages on the GPU. Without a GPU its GL is
// a software renderer: compiling its shaders delays the first paint, each
// layer keeps a buffer in every web process, and a keystroke pays for
// compositing the whole view. Painting directly is then cheaper on all three.

#include <filesystem>

namespace kovra::native::platform {

// True when `driDirectory` (normally /dev/dri) holds a GPU render node.
bool hasGpuRenderNode(const std::filesystem::path& driDirectory = "/dev/dri");

}  // namespace kovra::native::platform
