#pragma once

#include <cstdint>
#include <optional>

namespace kovra::ui::update {

// How far a download is: bytes so far, and the total when the server said.
struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total = std::nullopt;
};

// The rounded percentage, at most 100; none while the total is unknown or 0.
std::optional<int> downloadPercent(const DownloadProgress& progress);

}  // namespace kovra::ui::update
