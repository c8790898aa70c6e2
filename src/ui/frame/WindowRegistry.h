#pragma once
// Windows known by their class name, so that a caller can open a dialog by
// name (ShowModalByName) without knowing its class.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace phoneloc {
class Pkg;
class Reporter;
}  // namespace phoneloc

namespace phoneloc::ui {

class TfrmF_BaseFormStyle;

// What a window created by name receives from the window that opens it.
struct WindowContext {
  std::filesystem::path appDir;
  phoneloc::Reporter* reporter = nullptr;
};

using WindowFactory = std::function<TfrmF_BaseFormStyle*(QWidget* owner, const WindowContext&)>;

void RegisterWindowClass(const std::string& className, WindowFactory factory);
void UnregisterWindowClass(const std::string& className);
bool IsWindowClassRegistered(std::string_view className);
std::vector<std::string> RegisteredWindowClasses();

// Creates the window of that class owned by owner, shows it modally, frees
// it, and leaves its modal result in sysParams "ModalResult" (2 until the
// window has closed). An unknown class name throws std::runtime_error.
void ShowModalByName(const std::string& className, QWidget* owner, const WindowContext& context,
                     phoneloc::Pkg& sysParams);

}  // namespace phoneloc::ui
