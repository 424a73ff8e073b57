#pragma once

#include <filesystem>

namespace kovra::native {

// The per-user configuration directory named after the bundle identifier
// (under XDG_CONFIG_HOME on Linux). Not created here.
std::filesystem::path applicationConfigDirectory();

}  // namespace kovra::native
