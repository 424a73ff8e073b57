/*
 * Checks the mapping from address to path with one accepted name and a list of refused ones.
 */
#include "native/services/sql/database_address.h"

#include <gtest/gtest.h>

#include "native/services/sql/sql_error.h"

namespace kovra::native::sql {
namespace {

TEST(DatabaseAddress, NamesAFileInsideTheDirectory) {
  EXPECT_EQ(resolveDatabaseAddress("sqlite:vantelo.db", "/config/app"),
            std::filesystem::path("/config/app/vantelo.db"));
}

TEST(DatabaseAddress, RefusesAddressesThatLeaveTheDirectoryOrUseAnotherScheme) {
  // Covers an empty name, both dot names, parent, absolute and nested paths, a backslash, a
  // foreign scheme and no scheme.
  for (const char* address :
       {"sqlite:", "sqlite:.", "sqlite:..", "sqlite:../vantelo.db", "sqlite:/etc/passwd",
        "sqlite:sub/vantelo.db", "sqlite:..\\vantelo.db", "postgres:vantelo.db", "vantelo.db"}) {
    EXPECT_THROW(resolveDatabaseAddress(address, "/config/app"), SqlError) << address;
  }
}

}  // namespace
}  // namespace kovra::native::sql
