#pragma once
// A count for a label, a table cell or a box of the window, written the way
// the core writes the counts of its messages (see GroupedCount).
#include <QString>
#include <concepts>

#include "core/base/Text.h"

namespace phoneloc::ui {

template <std::integral T>
QString Count(T n) {
  return QString::fromStdString(phoneloc::GroupedCount(n));
}

}  // namespace phoneloc::ui
