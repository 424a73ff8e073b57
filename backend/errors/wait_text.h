#pragma once

#include <string>

namespace kovra::backend {

// A short waiting time, the same in every language: "45 s", "3 min", "2 h", each rounded up.
// Anything that is not a finite number above 0 reads "1 s".
std::string waitText(double seconds);

}  // namespace kovra::backend
