#pragma once

#include "src/lib/events/subscription.h"

namespace kovra::ui::session {

using events::Subscription;

}  // namespace kovra::ui::session
