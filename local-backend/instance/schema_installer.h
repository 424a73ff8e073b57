#pragma once

// Puts the schema, policies, procedures and demo data into the database
// "kovra": on first start, when the schema files changed since (the database
// is then rebuilt from scratch), or when asked to reset. Refreshes the
// settings that depend on this start (server address, login password) always.

#include <string>

#include "local-backend/instance/instance_files.h"

namespace kovra::localbackend {

inline constexpr const char* kDemoTrainerEmail = "trainer@demo.kovra.test";
inline constexpr const char* kDemoClientEmail = "emma.clarke@demo.kovra.test";

struct SchemaInstall {
  bool rebuilt = false;
};

SchemaInstall installSchema(int databasePort, const Secrets& secrets, bool reset,
                            const std::string& publicUrl);

// A digest of the schema files, stored with the database to notice changes.
std::string schemaFingerprint();

}  // namespace kovra::localbackend
