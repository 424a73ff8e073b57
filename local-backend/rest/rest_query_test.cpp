/*
 * Pins the query-string grammar by passing key and value pairs to parseRestQuery and inspecting
 * the RestQuery or QueryParseError that comes back. No schema or database takes part, so the table
 * and column names are arbitrary. The accepting tests share a helper that reports an unexpected
 * error as a failure, while the rejecting test calls the parser directly and examines the variant.
 */
#include "local-backend/rest/rest_query.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

// ADD_FAILURE records the failure without leaving the function, so the caller goes on with an
// empty RestQuery. The tests therefore assert a vector's size before they index into it.
RestQuery parsed(std::vector<QueryParam> params) {
  auto result = parseRestQuery(params);
  if (auto* error = std::get_if<QueryParseError>(&result)) {
    ADD_FAILURE() << error->message << " / " << error->details;
    return {};
  }
  return std::get<RestQuery>(result);
}

TEST(RestQuery, TheNestedRoutineSelectBecomesATreeOfEmbeddings) {
  const auto query = parsed({{"select", "*, routine_days(*, exercises(*, exercise_sets(*)))"}});
  ASSERT_EQ(query.select.size(), 2u);
  EXPECT_EQ(query.select[0].kind, SelectItem::Kind::AllColumns);
  const auto& days = query.select[1];
  EXPECT_EQ(days.kind, SelectItem::Kind::Embed);
  EXPECT_EQ(days.name, "routine_days");
  // The "*" takes index 0 at each level, so the embedded table is at index 1. at() throws on a
  // missing child, where operator[] would read past the end.
  const auto& exercises = days.children.at(1);
  EXPECT_EQ(exercises.name, "exercises");
  EXPECT_EQ(exercises.children.at(1).name, "exercise_sets");
  EXPECT_EQ(exercises.children.at(1).children.at(0).kind, SelectItem::Kind::AllColumns);
}

TEST(RestQuery, ColumnsMayBeRenamed) {
  const auto query = parsed({{"select", "id,owner:trainer_id"}});
  ASSERT_EQ(query.select.size(), 2u);
  // The part before the colon is the name in the answer and the part after it is the real column.
  EXPECT_EQ(query.select[1].name, "trainer_id");
  EXPECT_EQ(query.select[1].alias, "owner");
}

TEST(RestQuery, FiltersKeepTheirOperatorsAndValues) {
  struct Case {
    QueryParam param;
    FilterOperator op;
    bool negated;
    std::string value;
    std::vector<std::string> values;
  };
  // In fills `values` and leaves `value` empty; the other operators do the reverse. "lt.1.5" shows
  // that only the first dot ends the operator, "in.()" must give no elements and not one empty
  // string, and a comma inside double quotes does not split an element.
  const std::vector<Case> cases = {
      {{"id", "eq.abc"}, FilterOperator::Eq, false, "abc", {}},
      {{"status", "neq.pending"}, FilterOperator::Neq, false, "pending", {}},
      {{"created_at", "gt.2024-01-01T00:00:00+00:00"},
       FilterOperator::Gt,
       false,
       "2024-01-01T00:00:00+00:00",
       {}},
      {{"n", "gte.1"}, FilterOperator::Gte, false, "1", {}},
      {{"n", "lt.1.5"}, FilterOperator::Lt, false, "1.5", {}},
      {{"n", "lte.2"}, FilterOperator::Lte, false, "2", {}},
      {{"claimed_at", "is.null"}, FilterOperator::Is, false, "null", {}},
      {{"claimed_at", "not.is.null"}, FilterOperator::Is, true, "null", {}},
      {{"client_id", "in.(a,b)"}, FilterOperator::In, false, "", {"a", "b"}},
      {{"name", R"(in.("x,y","say \"hi\"",z))"},
       FilterOperator::In,
       false,
       "",
       {"x,y", "say \"hi\"", "z"}},
      {{"name", "in.()"}, FilterOperator::In, false, "", {}},
      {{"name", "eq."}, FilterOperator::Eq, false, "", {}},
  };
  for (const auto& testCase : cases) {
    const auto query = parsed({testCase.param});
    ASSERT_EQ(query.filters.size(), 1u) << testCase.param.second;
    const Filter& filter = query.filters[0];
    EXPECT_EQ(filter.column, testCase.param.first);
    EXPECT_EQ(filter.op, testCase.op) << testCase.param.second;
    EXPECT_EQ(filter.negated, testCase.negated) << testCase.param.second;
    EXPECT_EQ(filter.value, testCase.value) << testCase.param.second;
    EXPECT_EQ(filter.values, testCase.values) << testCase.param.second;
  }
}

TEST(RestQuery, OrderLimitOffsetAndUpsertParametersAreRead) {
  const auto query = parsed({{"order", "created_at.desc.nullslast,id"},
                             {"limit", "1000"},
                             {"offset", "20"},
                             {"on_conflict", "professional_id,client_id"},
                             {"columns", R"("id","name")"}});
  ASSERT_EQ(query.order.size(), 2u);
  EXPECT_TRUE(query.order[0].descending);
  // The optional must hold false here, since an empty optional does not compare equal to false.
  // orderBy writes NULLS LAST for a held false and nothing for an empty one.
  EXPECT_EQ(query.order[0].nullsFirst, false);
  EXPECT_FALSE(query.order[1].descending);
  EXPECT_EQ(query.limit, 1000);
  EXPECT_EQ(query.offset, 20);
  EXPECT_EQ(query.onConflict, (std::vector<std::string>{"professional_id", "client_id"}));
  EXPECT_EQ(query.columns, (std::vector<std::string>{"id", "name"}));
}

TEST(RestQuery, MalformedParametersAreErrorsNamingThePart) {
  // Beside plain syntax errors, the list holds forms that this grammar refuses: casts with "::",
  // "!inner" hints, "or" groups and dotted filter keys. Names containing a semicolon or a double
  // quote are refused too.
  const std::vector<QueryParam> bad = {{"select", "id,(name"},
                                       {"select", "id,"},
                                       {"select", "routine_days(*"},
                                       {"select", "name::text"},
                                       {"select", "a!inner(*)"},
                                       {"id", "equals.1"},
                                       {"id", "1"},
                                       {"id", "in.(a,b"},
                                       {"id", "in.(\"a\"b)"},
                                       {"id", "is.maybe"},
                                       {"limit", "ten"},
                                       {"limit", "-1"},
                                       {"order", "name.sideways"},
                                       {"or", "(a.eq.1,b.eq.2)"},
                                       {"a.b", "eq.1"},
                                       {"on_conflict", "a;b"},
                                       {"name\"x", "eq.1"}};
  for (const auto& param : bad) {
    auto result = parseRestQuery({param});
    // ASSERT stops at the first pair that is wrongly accepted, because std::get below would throw
    // on a RestQuery.
    ASSERT_TRUE(std::holds_alternative<QueryParseError>(result))
        << param.first << "=" << param.second;
    EXPECT_FALSE(std::get<QueryParseError>(result).message.empty());
  }
}

}  // namespace
}  // namespace kovra::localbackend
