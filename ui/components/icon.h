#pragma once

// Line icons drawn inline as SVG in the current text colour. They are
// decorative (hidden from assistive technology): whatever they mean is said
// by the text or accessible label beside them.

#include <string_view>

#include "ui/view/node.h"

namespace kovra::ui::components {

enum class Icon {
  AlertCircle,
  AlertTriangle,
  ArrowDown,
  ArrowUp,
  Bell,
  Calendar,
  Check,
  CheckCircle,
  ChevronDown,
  ChevronRight,
  Clipboard,
  Clock,
  Close,
  CloudOff,
  Dashboard,
  Download,
  Dumbbell,
  Edit,
  Eye,
  EyeOff,
  Globe,
  Info,
  Keyboard,
  Lock,
  Link,
  LogOut,
  Mail,
  Monitor,
  Moon,
  Note,
  Plus,
  Printer,
  Refresh,
  Search,
  Send,
  Settings,
  Sun,
  Syncing,
  Table,
  Trash,
  User,
  Users,
  Utensils,
  WifiOff,
};

// The icon as an <svg> element with the classes "icon" and `extraClass`.
Node icon(Icon which, std::string_view extraClass = {});

}  // namespace kovra::ui::components
