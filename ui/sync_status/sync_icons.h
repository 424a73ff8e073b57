#pragma once

// The pill's icon for each state.

#include "ui/sync_status/sync_status_text.h"
#include "ui/view/node.h"

namespace kovra::ui::sync_status {

Node stateIcon(PillState state);

}  // namespace kovra::ui::sync_status
