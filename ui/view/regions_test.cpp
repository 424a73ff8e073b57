#include "ui/view/regions.h"

#include <gtest/gtest.h>

namespace kovra::ui {
namespace {

Node form(const std::string& name, const std::string& note, const std::string& hint = "") {
  Node root = h("div", {{"id", "root"}},
                {h("input", {{"id", "name"}, {"type", "text"}, {"value", name}}),
                 h("input", {{"id", "note"}, {"value", note}}), h("p", {}, {text(hint)})});
  root.asRegion();
  return root;
}

std::size_t sent(RegionMemory& memory, const Node& root) {
  return memory.changedSince(renderRegions(root)).size();
}

TEST(RegionMemoryTest, WhatTheUserTypedIsNotSentBackButEveryOtherChangeIs) {
  RegionMemory memory;
  EXPECT_EQ(sent(memory, form("", "")), 1u) << "the first render";

  memory.fieldTyped("name", "Ann");
  EXPECT_EQ(sent(memory, form("Ann", "")), 0u) << "the page already shows it";

  memory.fieldTyped("name", "Anna");
  EXPECT_EQ(sent(memory, form("Ann", "")), 1u) << "the view kept another value than typed";

  EXPECT_EQ(sent(memory, form("", "")), 1u) << "the view cleared the field";
  EXPECT_EQ(sent(memory, form("", "")), 0u);

  memory.fieldTyped("note", "x\"<y>");
  EXPECT_EQ(sent(memory, form("", "x\"<y>")), 0u) << "escaped values compare as typed";
  memory.fieldTyped("note", "x\"<y>z");
  EXPECT_EQ(sent(memory, form("", "x\"<y>z", "3 characters left")), 1u)
      << "typing that changes other output sends the region";
}

TEST(RegionMemoryTest, ATextAreaIsComparedByWhatThePageShowsToo) {
  auto notes = [](const std::string& value) {
    Node root = h("div", {{"id", "root"}}, {h("textarea", {{"id", "notes"}}, {text(value)})});
    root.asRegion();
    return root;
  };
  RegionMemory memory;
  EXPECT_EQ(sent(memory, notes("")), 1u);
  memory.fieldTyped("notes", "a <b>\nc");
  EXPECT_EQ(sent(memory, notes("a <b>\nc")), 0u) << "the page already shows it";
  EXPECT_EQ(sent(memory, notes("reset")), 1u) << "the view changed it";
  const auto regions = memory.changedSince(renderRegions(notes("x&y")));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NE(regions[0].html.find(">x&amp;y</textarea>"), std::string::npos);
}

TEST(RegionMemoryTest, TheSentHtmlStillCarriesTheValues) {
  RegionMemory memory;
  const auto regions = memory.changedSince(renderRegions(form("a\"b", "")));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NE(regions[0].html.find("value=\"a&quot;b\""), std::string::npos);
  ASSERT_EQ(regions[0].fields.size(), 2u);
  EXPECT_EQ(regions[0].fields[0].value, "a\"b");
}

}  // namespace
}  // namespace kovra::ui
