/*
 * The unit is chosen before rounding, so 59.2 gives "60 s" and 3599 gives "60 min" instead of
 * moving up a unit.
 */
#include "backend/errors/wait_text.h"

#include <cmath>

#include "i18n/message.h"

namespace kovra::backend {

std::string waitText(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0)
    return "1 s";
  if (seconds < 60)
    return i18n::formatNumber(std::ceil(seconds)) + " s";
  if (seconds < 3600)
    return i18n::formatNumber(std::ceil(seconds / 60)) + " min";
  return i18n::formatNumber(std::ceil(seconds / 3600)) + " h";
}

}  // namespace kovra::backend
