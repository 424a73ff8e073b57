/*
 * Plays a browser page around a view or a window: it renders, keeps recent trees as snapshots, and
 * turns user actions into the event messages a page would send. An action such as click first
 * calls live, which renders anew and finds the given node in the newest snapshot; the private
 * steps then work on snapshots_.back(). What the user typed or toggled and where the focus lies
 * are held beside the trees, and settle reconciles them with each changed render. One click may
 * run several handlers on the same snapshot, and their effect shows with the next call of current.
 */
#include "ui/testing/screen.h"

#include <glib.h>

#include <algorithm>

#include "ui/testing/accessibility.h"
#include "ui/view/page_protocol.h"
#include "ui/view/regions.h"

namespace kovra::ui::testing {

using native::bridge::Json;

namespace {

// How many different renders are kept. A node a test got from a query can be followed to the
// newest tree only while its render is among them.
constexpr std::size_t kKeptRenders = 32;

bool has(const Node& node, std::string_view attribute) {
  return !node.isText() && node.attribute(attribute) != nullptr;
}

// A field the engine would check on submit: a required one, one with a
// pattern or bounds, or one whose type has a grammar of its own.
bool hasEngineConstraint(const Node& node) {
  if (node.tag() != "input" && node.tag() != "textarea" && node.tag() != "select")
    return false;
  for (const char* constraint : {"required", "pattern", "minlength", "min", "max"}) {
    if (has(node, constraint))
      return true;
  }
  const std::string type = node.tag() == "input" ? attributeOr(node, "type", "text") : "";
  return type == "email" || type == "url" || type == "number";
}

bool isTextField(const Node& node) {
  if (node.tag() == "textarea")
    return true;
  if (node.tag() != "input")
    return false;
  const std::string type = attributeOr(node, "type", "text");
  return type != "checkbox" && type != "radio" && type != "button" && type != "submit" &&
         type != "reset" && type != "image" && type != "file" && type != "hidden";
}

bool isToggle(const Node& node) {
  if (node.tag() != "input")
    return false;
  const std::string type = attributeOr(node, "type");
  return type == "checkbox" || type == "radio";
}

// Wider than isTextField: checkboxes, input buttons and select lists count as well, and so does
// contenteditable when it is empty or "true". The result feeds the key filter and the "editable"
// flag of key messages.
bool isEditable(const Node& node) {
  if (node.isText())
    return false;
  const std::string& tag = node.tag();
  if (tag == "input" || tag == "textarea" || tag == "select")
    return true;
  const std::string* editable = node.attribute("contenteditable");
  return editable && (editable->empty() || *editable == "true");
}

// A button's type, as the page reads it: "submit" unless it says otherwise.
bool isSubmitButton(const Node& node) {
  if (node.tag() == "button")
    return attributeOr(node, "type", "submit") == "submit";
  return node.tag() == "input" &&
         (attributeOr(node, "type") == "submit" || attributeOr(node, "type") == "image");
}

// The UTF-8 characters of `text`, one by one.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> result;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    const char* next = g_utf8_find_next_char(at, end);
    // GLib returns null when the step reaches the end, which happens for the last character: in
    // "né" the first step stops after n and the second yields null, so the two bytes of é run to
    // the end.
    if (!next)
      next = end;
    result.emplace_back(at, next);
    at = next;
  }
  return result;
}

}  // namespace

// Holds one rendered tree with its index and the HTML of its regions. root must stay declared
// before index, since members are initialised in that order and the index is built from root.
struct Screen::Snapshot {
  explicit Snapshot(Node tree) : root(std::move(tree)), index(root) {
    for (auto& region : renderRegions(root))
      regions.emplace(region.id, std::move(region.html));
  }
  // The HTML of the region that holds `node`.
  const std::string* regionOf(const Node& node) const {
    const Node* region = index.closest(node, [](const Node& at) { return at.isRegion(); });
    if (!region)
      return nullptr;
    auto found = regions.find(attributeOr(*region, "id"));
    return found == regions.end() ? nullptr : &found->second;
  }

  Node root;
  TreeIndex index;
  std::map<std::string, std::string> regions;
};

Screen::Screen(View& view) : view_(&view) {}
Screen::Screen(Interface& window) : window_(&window) {}
Screen::~Screen() = default;

// Rendering and what the page does with each patch -----------------------------

std::unique_ptr<Screen::Snapshot> Screen::render() {
  if (window_) {
    window_->renderNow();
    return std::make_unique<Snapshot>(*window_->lastTree());
  }
  Node root = h("div", {{"id", std::string(protocol::kRootRegion)}, {"class", "kovra-root"}},
                {view_->render()});
  root.asRegion();
  return std::make_unique<Snapshot>(std::move(root));
}

const Screen::Snapshot& Screen::current() {
  std::unique_ptr<Snapshot> fresh = render();
  const Snapshot* before = snapshots_.empty() ? nullptr : snapshots_.back().get();
  // Region HTML decides whether anything changed. An unchanged render is thrown away and the
  // earlier snapshot returned, so nodes found in it stay current and typed or toggled state is
  // left alone.
  if (before && before->regions == fresh->regions)
    return *before;
  snapshots_.push_back(std::move(fresh));
  if (snapshots_.size() > kKeptRenders)
    snapshots_.pop_front();
  before = snapshots_.size() > 1 ? snapshots_[snapshots_.size() - 2].get() : nullptr;
  settle(before, *snapshots_.back());
  return *snapshots_.back();
}

void Screen::settle(const Snapshot* before, const Snapshot& now) {
  // A morphed region takes the values it renders, except in the focused field.
  const Node* focusedNow = focus_.focused(now.index);
  for (auto entry = liveValues_.begin(); entry != liveValues_.end();) {
    const Node* control = resolve(entry->second.control, now.index);
    const Node* old = before ? resolve(entry->second.control, before->index) : nullptr;
    const std::string* regionBefore = old ? before->regionOf(*old) : nullptr;
    const std::string* regionNow = control ? now.regionOf(*control) : nullptr;
    // Typed text gives way when the HTML of its region changed. Without an earlier render or a
    // region around the control, the region counts as changed. For example, "ab" typed in an input
    // rendered with a value, but no longer focused, is dropped once any part of its region
    // differs, yet stays if only another region changed.
    const bool morphed = !regionBefore || !regionNow || *regionBefore != *regionNow;
    // An input rendered without a value keeps what was typed in it.
    const bool valueless = control && control->tag() == "input" && !has(*control, "value");
    const bool keep = control && (control == focusedNow || !morphed || valueless);
    entry = keep ? std::next(entry) : liveValues_.erase(entry);
  }
  // Checked states always follow what is rendered.
  liveChecked_.clear();

  focus_.settleFocusAfterPatch(now.index);
}

// Finding nodes again ----------------------------------------------------------

const Node& Screen::live(const Node& node) {
  // Turns a node from a kept render into its counterpart in the newest one, or throws when that is
  // gone, has another tag or is hidden. The result belongs to snapshots_.back(), which callers
  // rely on when they take that snapshot next.
  const Snapshot* owner = nullptr;
  for (const auto& snapshot : snapshots_) {
    if (snapshot->index.contains(node))
      owner = snapshot.get();
  }
  if (!owner)
    throw QueryError("this node is not from a recent render of the screen");
  const Locator locator = locate(node, owner->index);
  const Snapshot& now = current();
  const Node* found = resolve(locator, now.index);
  if (!found || found->tag() != node.tag())
    throw QueryError("the <" + node.tag() + "> element is no longer on screen");
  if (isHidden(*found, now.index))
    throw QueryError("the <" + node.tag() + "> element is hidden");
  return *found;
}

// Tab outside a dialog: document order, round and round -----------------------

void Screen::moveFocusByTab(bool shift, const Snapshot& snapshot) {
  const auto items = tabbables(snapshot.root, snapshot.index);
  if (items.empty())
    return;
  const Node* active = focus_.focused(snapshot.index);
  auto at = std::find(items.begin(), items.end(), active);
  // With no focus, or with one on an element Tab does not reach, the walk starts at the first
  // item, or at the last with Shift.
  if (at == items.end()) {
    focus_.focus(shift ? items.back() : items.front(), snapshot.index);
    return;
  }
  const std::size_t position = static_cast<std::size_t>(at - items.begin());
  // Adding the size before subtracting keeps the unsigned position from wrapping: with three
  // items, Shift+Tab at 0 gives (0 + 3 - 1) % 3 = 2, and Tab at 2 gives 0.
  const std::size_t next =
      shift ? (position + items.size() - 1) % items.size() : (position + 1) % items.size();
  focus_.focus(items[next], snapshot.index);
}

// What the page reads from elements --------------------------------------------

std::string Screen::liveValue(const Node& control, const Snapshot& snapshot) const {
  // Typed text goes before anything rendered. The defaults below follow HTML: an option without a
  // value gives its text, a list item "0", a checkbox or radio button "on".
  auto typed = liveValues_.find(keyOf(locate(control, snapshot.index)));
  if (typed != liveValues_.end())
    return typed->second.value;
  if (control.tag() == "textarea")
    return control.textContent();
  if (control.tag() == "select") {
    const Node* chosen = nullptr;
    const Node* firstEnabled = nullptr;
    for (const Node* option : snapshot.index.elements()) {
      if (option->tag() != "option" || !snapshot.index.isInside(*option, control))
        continue;
      // Overwriting makes the last selected option win, as in a single-choice list. With none
      // selected the first enabled option stands in, and with no enabled one either the value is
      // empty.
      if (has(*option, "selected"))
        chosen = option;
      if (!firstEnabled && !has(*option, "disabled"))
        firstEnabled = option;
    }
    if (!chosen)
      chosen = firstEnabled;
    return chosen ? attributeOr(*chosen, "value", chosen->textContent()) : std::string();
  }
  if (control.tag() == "option")
    return attributeOr(control, "value", control.textContent());
  if (control.tag() == "li")
    return attributeOr(control, "value", "0");
  if (isToggle(control))
    return attributeOr(control, "value", "on");
  return attributeOr(control, "value");
}

void Screen::setLiveValue(const Node& control, const Snapshot& snapshot, std::string value) {
  const Locator locator = locate(control, snapshot.index);
  // Keyed by place rather than by node, so the entry outlives the render; the locator is stored as
  // well because settle has to resolve it in later trees.
  liveValues_[keyOf(locator)] = {locator, std::move(value)};
}

bool Screen::liveChecked(const Node& control, const Snapshot& snapshot) const {
  // A click's result overrides the checked attribute until settle clears the map at the next
  // changed render.
  auto toggled = liveChecked_.find(keyOf(locate(control, snapshot.index)));
  return toggled != liveChecked_.end() ? toggled->second : has(control, "checked");
}

// Events as the page forwards them (forward() and the listeners of main.js) ---

void Screen::send(const Json& message) {
  if (window_)
    window_->handlePageMessage(protocol::kEvent, message);
  else
    view_->handleEvent(parseUiEvent(message));
}

void Screen::forward(const Node& element, std::string_view attribute, const Node& target,
                     const Snapshot& snapshot, Json extra) {
  // Builds the message for the action that element names in attribute, which it must therefore
  // carry. targetId is the id of this handling element, while value and checked describe target,
  // the one acted on; for a click on an icon inside a button the two differ.
  Json args = nullptr;
  if (const std::string* text = element.attribute(protocol::kArgs); text && !text->empty()) {
    args = Json::parse(*text, nullptr, false);
    if (args.is_discarded())
      args = nullptr;
  }
  const std::string& tag = target.tag();
  const bool hasValue = tag == "input" || tag == "select" || tag == "textarea" || tag == "button" ||
                        tag == "option" || tag == "li";
  Json message = {
      {"action", *element.attribute(attribute)},
      {"args", args},
      {"targetId", has(element, "id") && !element.attribute("id")->empty()
                       ? Json(*element.attribute("id"))
                       : Json(nullptr)},
      {"value", hasValue ? Json(liveValue(target, snapshot)) : Json(nullptr)},
      {"checked", tag == "input" ? Json(liveChecked(target, snapshot)) : Json(nullptr)},
      {"key", nullptr},
      {"modifiers", {{"ctrl", false}, {"meta", false}, {"shift", false}, {"alt", false}}},
  };
  // Extra members replace the defaults of the same name, such as key and modifiers, and add
  // others, such as fields and editable.
  for (auto& [name, value] : extra.items())
    message[name] = value;
  send(message);
}

void Screen::forwardInput(const Node& control, const Snapshot& snapshot, bool change) {
  const Node* onInput =
      snapshot.index.closest(control, [](const Node& at) { return has(at, protocol::kOnInput); });
  if (onInput)
    forward(*onInput, protocol::kOnInput, control, snapshot);
  if (!change)
    return;
  const Node* onChange =
      snapshot.index.closest(control, [](const Node& at) { return has(at, protocol::kOnChange); });
  if (onChange)
    forward(*onChange, protocol::kOnChange, control, snapshot);
}

// The user's actions -------------------------------------------------------------

const Node& Screen::tree() {
  return current().root;
}

Queries Screen::queries() {
  const Snapshot& now = current();
  // The result refers to this snapshot and keeps searching it even after the screen has changed,
  // so call queries() again after an action.
  return Queries(now.index, now.root);
}

Queries Screen::within(const Node& node) {
  // Searches the render the node came from, without making a new one, so what it finds may be
  // older than the screen.
  for (const auto& snapshot : snapshots_) {
    if (snapshot->index.contains(node))
      return Queries(snapshot->index, node);
  }
  throw QueryError("this node is not from a recent render of the screen");
}

void Screen::click(const Node& node) {
  clickAt(live(node));
}

void Screen::hover(const Node& node) {
  const Node& target = live(node);
  const Snapshot& now = *snapshots_.back();
  if (const Node* handler = now.index.closest(
          target, [](const Node& at) { return has(at, protocol::kOnPointerEnter); }))
    forward(*handler, protocol::kOnPointerEnter, target, now, Json::object());
}

// Carries out a click in a fixed order: focus, toggled state, click action, input and change, then
// form submission. target must belong to the newest snapshot.
void Screen::clickAt(const Node& target) {
  const Snapshot& now = *snapshots_.back();
  // Disabled controls, and what they hold, get no click at all.
  if (now.index.closest(target, [&](const Node& at) { return isDisabled(at, now.index); }))
    return;

  const Node* clears =
      now.index.closest(target, [](const Node& at) { return has(at, protocol::kClears); });
  // A clearing element does nothing else: its own click action and any submission are passed over.
  if (clears) {
    // The page keeps the focus in the field, empties it and reports it as typed.
    const Node* fieldNode = now.index.byId(*clears->attribute(protocol::kClears));
    if (!fieldNode)
      return;
    setLiveValue(*fieldNode, now, "");
    focus_.focus(fieldNode, now.index);
    forwardInput(*fieldNode, now, false);
    return;
  }

  // Clicking where nothing can take the focus yields null here, which gives the focus to the
  // document.
  focus_.focus(
      now.index.closest(target, [&](const Node& at) { return isFocusable(at, now.index); }),
      now.index);
  if (isToggle(target)) {
    const bool radio = attributeOr(target, "type") == "radio";
    // Recorded before the handlers run, so the message already carries the new state. A radio
    // button ends checked however often it is clicked; a checkbox flips.
    liveChecked_[keyOf(locate(target, now.index))] = radio ? true : !liveChecked(target, now);
  }
  const Node* handler =
      now.index.closest(target, [](const Node& at) { return has(at, protocol::kOnClick); });
  if (handler && attributeOr(*handler, "aria-disabled") != "true")
    forward(*handler, protocol::kOnClick, target, now);
  if (isToggle(target))
    forwardInput(target, now, true);

  const Node* pressed = now.index.closest(
      target, [](const Node& at) { return at.tag() == "button" || at.tag() == "input"; });
  if (pressed && isSubmitButton(*pressed)) {
    if (const Node* form =
            now.index.closest(*pressed, [](const Node& at) { return at.tag() == "form"; }))
      submitForm(*form);
  }
}

// Types at the end of the field's text, with a key-down and an input event per character. Typing
// "ab" into a field holding "x" reports "xa" and then "xab".
void Screen::type(const Node& field, std::string_view text) {
  const Node& target = live(field);
  focus(target);
  for (const std::string& character : characters(text)) {
    // Handlers may have changed the tree since the last character, so the field is looked up
    // through the focus again, both before and after the key.
    const Snapshot& now = current();
    const Node* control = focus_.focused(now.index);
    if (!control || !isTextField(*control))
      throw QueryError("typing needs a focused text field");
    dispatchKey(*control, character, {});
    const Snapshot& after = current();
    control = focus_.focused(after.index);
    if (!control || !isTextField(*control))
      return;  // the key moved the focus elsewhere
    const std::string value = liveValue(*control, after) + character;
    setLiveValue(*control, after, value);
    forwardInput(*control, after, false);
  }
}

// Replaces the whole value with a single input event; no key-down and no change event are sent.
void Screen::fill(const Node& field, std::string_view value) {
  const Node& target = live(field);
  if (!isTextField(target))
    throw QueryError("fill needs a text field, not <" + target.tag() + ">");
  focus(target);
  const Snapshot& now = current();
  const Node* control = focus_.focused(now.index);
  setLiveValue(*control, now, std::string(value));
  forwardInput(*control, now, false);
}

void Screen::selectOption(const Node& select, std::string_view value) {
  const Node& target = live(select);
  if (target.tag() != "select")
    throw QueryError("selectOption needs a <select>");
  if (isDisabled(target, snapshots_.back()->index))
    throw QueryError("the selection list is disabled");
  focus(target);
  const Snapshot& now = current();
  const Node* control = focus_.focused(now.index);
  bool offered = false;
  for (const Node* option : now.index.elements()) {
    if (option->tag() == "option" && now.index.isInside(*option, *control) &&
        !has(*option, "disabled") && attributeOr(*option, "value", option->textContent()) == value)
      offered = true;
  }
  if (!offered)
    throw QueryError("no enabled option with value \"" + std::string(value) + "\"");
  setLiveValue(*control, now, std::string(value));
  forwardInput(*control, now, true);
}

void Screen::setChecked(const Node& box, bool checked) {
  const Node& target = live(box);
  if (!isToggle(target))
    throw QueryError("setChecked needs a checkbox or radio button");
  // A click is made only when the state differs, so handlers hear nothing of a box that is already
  // as wanted.
  if (liveChecked(target, *snapshots_.back()) != checked)
    clickAt(target);
}

void Screen::submit(const Node& node) {
  const Node& target = live(node);
  const Snapshot& now = *snapshots_.back();
  const Node* form = now.index.closest(target, [](const Node& at) { return at.tag() == "form"; });
  if (!form)
    throw QueryError("no form holds this element");
  submitForm(*form);
}

void Screen::submitForm(const Node& form) {
  const Snapshot& now = *snapshots_.back();
  // Without novalidate the engine checks the constrained fields itself, with
  // its own rules and messages, before the form's handler hears of it.
  if (!has(form, "novalidate")) {
    for (const Node* control : now.index.elements()) {
      if (now.index.isInside(*control, form) && hasEngineConstraint(*control))
        throw QueryError("a form with constrained fields needs novalidate");
    }
  }
  // The handler may sit on an element around the form; the entries are then gathered from all that
  // lies inside the handler.
  const Node* handler =
      now.index.closest(form, [](const Node& at) { return has(at, protocol::kOnSubmit); });
  if (!handler)
    return;
  // The form's entries as the page's FormData lists them.
  Json fields = Json::object();
  for (const Node* control : now.index.elements()) {
    // Controls that are disabled or lack a name have no entry. When two share a name, the later
    // one in the document overwrites the earlier.
    if (!now.index.isInside(*control, *handler) || !has(*control, "name") ||
        isDisabled(*control, now.index))
      continue;
    const std::string name = *control->attribute("name");
    const std::string& tag = control->tag();
    if (tag == "input") {
      const std::string type = attributeOr(*control, "type", "text");
      if (type == "button" || type == "submit" || type == "reset" || type == "image" ||
          type == "file")
        continue;
      if (isToggle(*control) && !liveChecked(*control, now))
        continue;
      fields[name] = liveValue(*control, now);
    } else if (tag == "textarea") {
      fields[name] = liveValue(*control, now);
    } else if (tag == "select") {
      const std::string value = liveValue(*control, now);
      // A list whose current value belongs only to a disabled option is left out, as with a
      // selected but disabled placeholder.
      bool enabledChoice = false;
      for (const Node* option : now.index.elements()) {
        if (option->tag() == "option" && now.index.isInside(*option, *control) &&
            attributeOr(*option, "value", option->textContent()) == value &&
            !has(*option, "disabled"))
          enabledChoice = true;
      }
      if (enabledChoice)
        fields[name] = value;
    }
  }
  forward(*handler, protocol::kOnSubmit, *handler, now, {{"fields", fields}});
}

void Screen::focus(const Node& node) {
  const Node& target = live(node);
  const Snapshot& now = *snapshots_.back();
  if (!isFocusable(target, now.index))
    throw QueryError("the <" + target.tag() + "> element cannot take the focus");
  focus_.focus(&target, now.index);
}

void Screen::press(std::string_view key, Modifiers modifiers) {
  const Snapshot& now = current();
  const Node* target = focus_.focused(now.index);
  dispatchKey(target ? *target : now.root, key, modifiers);
}

void Screen::press(const Node& node, std::string_view key, Modifiers modifiers) {
  focus(node);
  press(key, modifiers);
}

namespace {

// The page's data-keys filter: whether it asks for this key-down.
bool keyWanted(const std::string& filter, std::string_view key, const Modifiers& modifiers,
               bool editable) {
  // A filter that is not a JSON array asks for no key at all. Otherwise one fitting entry is
  // enough.
  const auto entries = native::bridge::Json::parse(filter, nullptr, false);
  if (!entries.is_array())
    return false;
  for (const auto& entry : entries) {
    if (entry.value("key", std::string()) != key)
      continue;
    const std::string modifier = entry.value("modifier", std::string());
    if (!modifier.empty()) {
      // Any name other than ctrl, meta and alt is read as shift. held defaults to false, so an
      // entry naming ctrl without it wants Ctrl up; with held true it wants Ctrl down.
      const bool held = modifier == "ctrl"   ? modifiers.ctrl
                        : modifier == "meta" ? modifiers.meta
                        : modifier == "alt"  ? modifiers.alt
                                             : modifiers.shift;
      if (held != entry.value("held", false))
        continue;
    }
    // An entry with shift true needs Shift, yet one without it accepts the key either way.
    if (entry.value("shift", false) && !modifiers.shift)
      continue;
    if (editable && entry.contains("inTextFields") && !entry.value("inTextFields", true))
      continue;
    return true;
  }
  return false;
}

}  // namespace

// Takes a key-down through its stages: the dialog's Tab trap, the nearest key handler, the window
// handlers in document order, then the default action. A trapped Tab reaches no handler, and a key
// claimed by one handler is still offered to the rest. target must belong to the newest snapshot.
void Screen::dispatchKey(const Node& target, std::string_view key, Modifiers modifiers) {
  const Snapshot& now = *snapshots_.back();
  if (key == "Tab" && focus_.trapTab(modifiers.shift, now.index))
    return;

  const bool editable = isEditable(target);
  bool prevented = false;
  auto forwardKey = [&](const Node& handler, std::string_view attribute) {
    const std::string* filter = handler.attribute(protocol::kKeys);
    if (filter && !keyWanted(*filter, key, modifiers, editable))
      return;
    // Only a handler with a filter cancels the default action; one without a filter hears every
    // key that gets here and lets the page go on.
    prevented = prevented || filter;
    forward(handler, attribute, target, now,
            {{"key", std::string(key)},
             {"modifiers",
              {{"ctrl", modifiers.ctrl},
               {"meta", modifiers.meta},
               {"shift", modifiers.shift},
               {"alt", modifiers.alt}}},
             {"editable", editable}});
  };
  if (const Node* own =
          now.index.closest(target, [](const Node& at) { return has(at, protocol::kOnKeydown); }))
    forwardKey(*own, protocol::kOnKeydown);
  for (const Node* element : now.index.elements()) {
    if (has(*element, protocol::kOnWindowKeydown))
      forwardKey(*element, protocol::kOnWindowKeydown);
  }
  if (prevented)
    return;

  const bool activation = key == "Enter" || key == " ";
  if (activation && has(target, protocol::kKeyActivate)) {
    clickAt(target);
    return;
  }
  if (key == "Escape") {
    // Reached only when no filtered handler claimed Escape. The dialog itself closes once a later
    // render leaves it out.
    if (const auto action = focus_.closeTopmostModal(now.index)) {
      send({{"action", *action}, {"args", nullptr}, {"key", "Escape"}});
      return;
    }
  }

  // What the page does by itself with the key.
  if (key == "Tab") {
    moveFocusByTab(modifiers.shift, now);
  } else if (activation && (target.tag() == "button" || isSubmitButton(target) ||
                            (key == "Enter" && target.tag() == "a" && has(target, "href")) ||
                            (key == " " && isToggle(target)))) {
    // Enter and Space both press a button, but a link answers only to Enter and a checkbox or
    // radio button only to Space.
    clickAt(target);
  } else if (key == "Enter" && target.tag() == "input" && isTextField(target)) {
    const Node* form = now.index.closest(target, [](const Node& at) { return at.tag() == "form"; });
    if (!form)
      return;
    // Implicit submission goes through the form's first submit button, if it has one.
    for (const Node* element : now.index.elements()) {
      // Going through clickAt lets the button's own click action run first, and a disabled button
      // stops the submission there.
      if (now.index.isInside(*element, *form) && isSubmitButton(*element)) {
        clickAt(*element);
        return;
      }
    }
    submitForm(*form);
  }
}

// Reading the page -------------------------------------------------------------

const Node* Screen::focused() {
  const Snapshot& now = current();
  return focus_.focused(now.index);
}

std::string Screen::valueOf(const Node& control) {
  // live may render and drop typed text, so the value is read afterwards, from the newest
  // snapshot.
  const Node& target = live(control);
  return liveValue(target, *snapshots_.back());
}

bool Screen::isChecked(const Node& control) {
  const Node& target = live(control);
  return liveChecked(target, *snapshots_.back());
}

std::vector<const Node*> Screen::openDialogs() {
  return focus_.openModals(current().index);
}

}  // namespace kovra::ui::testing
