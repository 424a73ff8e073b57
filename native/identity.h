#pragma once

// Who this application is. Fixed at build time.

#include <string_view>

namespace kovra::native {

inline constexpr std::string_view kProductName = "Tervala Kovra";
// The release this build is, from the project's version. It lives in a
// library of its own (version.cpp) so that the update tests can link the same
// program as a newer release.
std::string_view version();
// Also the app identifier, the configuration directory's name and the deep-link scheme.
inline constexpr std::string_view kBundleIdentifier = "com.brindlework.tervala.kovra.desktop";
inline constexpr std::string_view kPackageName = "tervala-kovra-desktop";
inline constexpr std::string_view kPackageDescription = "Tervala Kovra Desktop App for Trainers";

// The address under which the interface opens its local database.
inline constexpr std::string_view kDatabaseAddress = "sqlite:vantelo.db";

}  // namespace kovra::native
