/*
 * Turns byte counts into a whole percentage for display.
 */
#include "ui/update/download_progress.h"

#include <algorithm>
#include <cmath>

namespace kovra::ui::update {

std::optional<int> downloadPercent(const DownloadProgress& progress) {
  if (!progress.total || *progress.total == 0)
    return std::nullopt;
  // 2 of 3 bytes gives 67; 5 of 4 gives 125, capped below.
  const double percent = std::round(static_cast<double>(progress.downloaded) * 100.0 /
                                    static_cast<double>(*progress.total));
  return static_cast<int>(std::min(100.0, percent));
}

}  // namespace kovra::ui::update
