#pragma once

// A message to show: a catalog key and the parameters for its placeholders.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::i18n {

// The shortest text that reads back as `number` ("3", "2.5", "1e+21").
std::string formatNumber(double number);

// One `{{name}}` parameter. Numbers keep their value so that `count` can pick a plural form.
class Param {
 public:
  Param(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
  Param(std::string name, std::string_view text) : Param(std::move(name), std::string(text)) {}
  Param(std::string name, const char* text) : Param(std::move(name), std::string(text)) {}
  template <std::integral Number>
  requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
      Param(std::string name, Number number)
      : name_(std::move(name)),
        text_(std::to_string(number)),
        number_(static_cast<double>(number)) {}
  Param(std::string name, double number)
      : name_(std::move(name)), text_(formatNumber(number)), number_(number) {}

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  // The value as a number: given as one, or a text that reads wholly as a finite number.
  std::optional<double> number() const;

  bool operator==(const Param&) const = default;

 private:
  std::string name_;
  std::string text_;
  std::optional<double> number_;
};

using Params = std::vector<Param>;

struct Message {
  std::string key{};
  Params params{};

  bool operator==(const Message&) const = default;
};

}  // namespace kovra::i18n
