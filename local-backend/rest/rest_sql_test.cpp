/*
 * Exercises the statement builders without a database: schema() supplies a small cache, query()
 * parses request pairs, and each test inspects the SQL text, the parameters or the error code that
 * comes back. The builders return a variant, so std::get on the wrong alternative throws and fails
 * the test.
 */
#include "local-backend/rest/rest_sql.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

SchemaCache schema() {
  std::vector<TableInfo> tables = {
      {"profiles", {{"id", "uuid"}, {"full_name", "text"}}, {"id"}},
      {"routines",
       {{"id", "uuid"}, {"trainer_id", "uuid"}, {"client_id", "uuid"}, {"name", "text"}},
       {"id"}},
      {"routine_days", {{"id", "uuid"}, {"routine_id", "uuid"}, {"order", "integer"}}, {"id"}},
  };
  // Two keys lead from routines to profiles, which is what makes embedding profiles ambiguous in
  // the PGRST201 case. Dropping either one would break that case.
  std::vector<ForeignKey> keys = {
      {"routines", {"trainer_id"}, "profiles", {"id"}},
      {"routines", {"client_id"}, "profiles", {"id"}},
      {"routine_days", {"routine_id"}, "routines", {"id"}},
  };
  return SchemaCache(std::move(tables), std::move(keys), {});
}

// Throws if the parser itself refuses the pairs, so each refusal tested below comes from a builder
// and not from parsing.
RestQuery query(std::vector<QueryParam> params) {
  return std::get<RestQuery>(parseRestQuery(params));
}

TEST(RestSql, RequestValuesTravelAsParametersNeverInTheStatement) {
  const auto cache = schema();
  const std::string hostile = "x'); DROP TABLE routines; --";
  // The list filter reads in.("a\"b",c) once the C++ escapes are undone. Both elements travel as
  // one PostgreSQL array literal, so the two filters give exactly two parameters.
  const auto build = buildSelect(
      cache, *cache.table("routines"),
      query({{"name", "eq." + hostile}, {"id", "in.(" + std::string("\"a\\\"b\"") + ",c)"}}));
  const auto& statement = std::get<SqlStatement>(build);
  EXPECT_EQ(statement.sql.find("DROP"), std::string::npos);
  // An assertion, because the lines below index into the vector.
  ASSERT_EQ(statement.params.size(), 2u);
  EXPECT_EQ(statement.params[0], hostile);
  EXPECT_EQ(statement.params[1], "{\"a\\\"b\",\"c\"}");
}

TEST(RestSql, NamesOutsideTheSchemaAreRefused) {
  const auto cache = schema();
  const auto& routines = *cache.table("routines");
  struct Case {
    std::vector<QueryParam> params;
    std::string code;
  };
  const std::vector<Case> cases = {
      {{{"select", "id,secret"}}, "42703"},
      {{{"secret", "eq.1"}}, "42703"},
      {{{"order", "secret"}}, "42703"},
      {{{"select", "*,meal_plans(*)"}}, "PGRST200"},
      {{{"select", "*,profiles(*)"}}, "PGRST201"},  // trainer or client: ambiguous
  };
  for (const auto& testCase : cases) {
    const auto build = buildSelect(cache, routines, query(testCase.params));
    ASSERT_TRUE(std::holds_alternative<SqlBuildError>(build)) << testCase.params[0].second;
    EXPECT_EQ(std::get<SqlBuildError>(build).code, testCase.code) << testCase.params[0].second;
  }
  // An unknown key in a row to insert is reported as PGRST204, whereas an unknown column in a
  // query gives 42703.
  const auto insert = buildInsert(cache, routines, {}, nlohmann::json::array({{{"secret", 1}}}),
                                  ConflictAction::MergeDuplicates);
  EXPECT_EQ(std::get<SqlBuildError>(insert).code, "PGRST204");
}

TEST(RestSql, EmbeddingFollowsTheForeignKeyInEitherDirection) {
  const auto cache = schema();
  // routine_days holds the key, so one routine has many days and they are aggregated. In the join,
  // t0 is the requested table and t1 the embedded one.
  const auto toMany = std::get<SqlStatement>(
      buildSelect(cache, *cache.table("routines"), query({{"select", "id,routine_days(id)"}})));
  EXPECT_NE(toMany.sql.find("json_agg"), std::string::npos);
  EXPECT_NE(toMany.sql.find("\"t1\".\"routine_id\" = \"t0\".\"id\""), std::string::npos);
  // Here the requested table holds the key, so the same join condition appears with the sides
  // swapped.
  const auto toOne = std::get<SqlStatement>(
      buildSelect(cache, *cache.table("routine_days"), query({{"select", "id,routines(name)"}})));
  EXPECT_NE(toOne.sql.find("\"t1\".\"id\" = \"t0\".\"routine_id\""), std::string::npos);
}

TEST(RestSql, UpsertUpdatesEveryColumnButTheConflictTarget) {
  const auto cache = schema();
  // The rows have different keys, so the update list must cover their union: name comes from the
  // first row, client_id from the second, and id is left out as the conflict target.
  const auto build = buildInsert(
      cache, *cache.table("routines"), {},
      nlohmann::json::array({{{"id", "1"}, {"name", "A"}}, {{"id", "2"}, {"client_id", nullptr}}}),
      ConflictAction::MergeDuplicates);
  const auto& statement = std::get<SqlStatement>(build);
  EXPECT_NE(statement.sql.find("ON CONFLICT (\"id\") DO UPDATE SET \"name\" = EXCLUDED.\"name\", "
                               "\"client_id\" = EXCLUDED.\"client_id\""),
            std::string::npos)
      << statement.sql;
  EXPECT_EQ(quoteIdentifier("we\"ird"), "\"we\"\"ird\"");
}

TEST(RestSql, OnlyALimitedPageOrderedByThePrimaryKeyWalksKeyOrder) {
  const auto cache = schema();
  // Either direction of id counts, but the limit is required, and adding name after id already
  // disqualifies the page.
  const struct {
    std::vector<QueryParam> params;
    bool walks;
  } cases[] = {
      {{{"id", "gt.a"}, {"order", "id"}, {"limit", "1000"}}, true},
      {{{"order", "id.desc"}, {"limit", "10"}}, true},
      {{{"order", "id"}}, false},
      {{{"order", "name"}, {"limit", "10"}}, false},
      {{{"order", "id,name"}, {"limit", "10"}}, false},
      {{{"limit", "10"}}, false},
  };
  for (const auto& c : cases) {
    const auto build = buildSelect(cache, *cache.table("routines"), query(c.params));
    EXPECT_EQ(std::get<SqlStatement>(build).walksKeyOrder, c.walks) << c.params.size();
  }
}

}  // namespace
}  // namespace kovra::localbackend
