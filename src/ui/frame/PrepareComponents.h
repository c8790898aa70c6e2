#pragma once
// The pass over a new window's components, by kind: see-through containers
// and labels, the ribbon's colour scheme, the toolkit texts' translation.
#include <filesystem>

class QWidget;

namespace phoneloc::ui {

class Localizer;

void PrepareComponents(QWidget* window);

// Points the localiser at DevLocal.ini of the application folder; a
// missing file is only logged.
void ApplyDevLocal(Localizer& localizer, const std::filesystem::path& appDir);

}  // namespace phoneloc::ui
