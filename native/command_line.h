#pragma once

// The process's own command line. `main` hands nothing to `run`, so the
// arguments are read back from the system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::native {

// Every argument, the program's name first; empty when it cannot be read.
std::vector<std::string> processArguments();

// The first argument that is an address with `scheme` ("<scheme>:..."), if any.
std::optional<std::string> deepLinkArgument(const std::vector<std::string>& arguments,
                                            std::string_view scheme);

// The file named after "--screenshot" (as "--screenshot FILE" or "--screenshot=FILE").
std::optional<std::string> screenshotArgument(const std::vector<std::string>& arguments);

// Whether `flag` ("--report-first-render") is among the arguments.
bool hasFlag(const std::vector<std::string>& arguments, std::string_view flag);

// The command line a restart starts with: the program's name alone. Every
// option the application takes belongs to one start (the address it was
// opened with, which has been used; a screenshot to write; a first render to
// report), and anything else is not the application's, so none is replayed.
// Empty when `arguments` is.
std::vector<std::string> restartArguments(const std::vector<std::string>& arguments);

}  // namespace kovra::native
