#pragma once

#include "base/events/subscription.h"

namespace kovra::ui::session {

using events::Subscription;

}  // namespace kovra::ui::session
