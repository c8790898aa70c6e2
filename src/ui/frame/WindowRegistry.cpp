#include "ui/frame/WindowRegistry.h"

#include <map>
#include <stdexcept>

#include "ui/frame/F_BaseFormStyle.h"
#include "core/base/Pkg.h"

namespace phoneloc::ui {
namespace {

std::map<std::string, WindowFactory, std::less<>>& Classes() {
  static std::map<std::string, WindowFactory, std::less<>> classes;
  return classes;
}

}  // namespace

void RegisterWindowClass(const std::string& className, WindowFactory factory) {
  Classes()[className] = std::move(factory);
}

void UnregisterWindowClass(const std::string& className) { Classes().erase(className); }

bool IsWindowClassRegistered(std::string_view className) {
  return Classes().find(className) != Classes().end();
}

std::vector<std::string> RegisteredWindowClasses() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : Classes()) names.push_back(name);
  return names;
}

void ShowModalByName(const std::string& className, QWidget* owner, const WindowContext& context,
                     phoneloc::Pkg& sysParams) {
  sysParams.SetValue("ModalResult", mrCancel);
  auto it = Classes().find(className);
  if (it == Classes().end()) throw std::runtime_error("Class " + className + " not found");
  TfrmF_BaseFormStyle* window = it->second(owner, context);
  if (!window) throw std::runtime_error("Class " + className + " could not be created");
  // The window frees itself once closed.
  const int result = window->ShowModal();
  sysParams.SetValue("ModalResult", result);
}

}  // namespace phoneloc::ui
