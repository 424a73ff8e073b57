#pragma once

// Regions whose text fields do not echo what is typed. A field's typed text
// is already on the page, so a region whose only difference from what was
// last sent is the values typed into its fields is given back exactly as
// sent, and nothing crosses the bridge. As soon as anything else in it
// changes, it is rendered with every current value.
//
// Views render such a region through render(), asking value() for each
// field's value attribute, and report every input through typed().

#include <functional>
#include <map>
#include <string>

#include "ui/view/node.h"

namespace kovra::ui::screens::routine_builder {

class QuietFields {
 public:
  class Values {
   public:
    // The value attribute for field `id` whose current value is `current`.
    std::string value(const std::string& id, const std::string& current);

   private:
    friend class QuietFields;
    Values(QuietFields& owner, const std::string* regionId, bool stale)
        : owner_(owner), regionId_(regionId), stale_(stale) {}
    QuietFields& owner_;
    const std::string* regionId_;
    bool stale_;
  };

  // The page now holds `value` in field `id`.
  void typed(const std::string& id, std::string value) { onPage_[id] = std::move(value); }

  // The region `regionId` as `build` makes it.
  Node render(const std::string& regionId, const std::function<Node(Values&)>& build);

  // The region `regionId` as last rendered, when its content is known not to
  // have changed; null when there is none.
  const Node* reuse(const std::string& regionId);

  // Forgets regions not rendered since the last call (they left the page).
  void sweep();

 private:
  struct Sent {
    std::string html;
    Node node = Node::text("");
    std::map<std::string, std::string> shown;  // value attributes as sent
    bool used = true;
  };
  std::map<std::string, Sent> sent_;
  std::map<std::string, std::string> onPage_;  // what each field holds on the page
};

}  // namespace kovra::ui::screens::routine_builder
