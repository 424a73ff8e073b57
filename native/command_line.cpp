/*
 * Splits the system's NUL-separated copy of the command line into strings, then answers questions
 * about that list. The lookups start at index 1 because index 0 holds the program's name, and
 * those that return text return a copy.
 */
#include "native/command_line.h"

#include <fstream>
#include <iterator>

namespace kovra::native {

std::vector<std::string> processArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // With "a\0bc\0" the first pass takes 0 to 1 and moves start to 2; the second takes 2 to 4 and
  // moves it to 5, the text's size, so the final NUL adds no empty argument.
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return arguments;
}

std::optional<std::string> deepLinkArgument(const std::vector<std::string>& arguments,
                                            std::string_view scheme) {
  const std::string prefix = std::string(scheme) + ":";
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].starts_with(prefix))
      return arguments[i];
  }
  return std::nullopt;
}

std::optional<std::string> screenshotArgument(const std::vector<std::string>& arguments) {
  constexpr std::string_view kFlag = "--screenshot";
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // As the last argument, the flag has no value after it and is passed over.
    if (arguments[i] == kFlag && i + 1 < arguments.size())
      return arguments[i + 1];
    if (arguments[i].starts_with(std::string(kFlag) + "="))
      return arguments[i].substr(kFlag.size() + 1);
  }
  return std::nullopt;
}

bool hasFlag(const std::vector<std::string>& arguments, std::string_view flag) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == flag)
      return true;
  }
  return false;
}

std::vector<std::string> restartArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return {};
  return {arguments.front()};
}

}  // namespace kovra::native
