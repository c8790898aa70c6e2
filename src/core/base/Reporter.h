#pragma once
// What the user must know is shown in a modal box with one OK button. The
// core asks its host to show it through this interface: the window shows
// real message boxes, the command line prints, tests record.
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

enum class BoxIcon { Error, Information, Warning };

class Reporter {
 public:
  virtual ~Reporter() = default;
  // Shows the box and returns when the user has closed it.
  virtual void ShowBox(BoxIcon icon, std::string_view text, std::string_view caption) = 0;

  void ShowErrorBox(std::string_view text, std::string_view caption) {
    ShowBox(BoxIcon::Error, text, caption);
  }
  void ShowInfoBox(std::string_view text, std::string_view caption) {
    ShowBox(BoxIcon::Information, text, caption);
  }
  void ShowWarningBox(std::string_view text, std::string_view caption) {
    ShowBox(BoxIcon::Warning, text, caption);
  }
};

// Keeps every box it is asked to show, for tests.
class RecordingReporter : public Reporter {
 public:
  struct Box {
    BoxIcon icon;
    std::string text;
    std::string caption;
  };
  void ShowBox(BoxIcon icon, std::string_view text, std::string_view caption) override;
  std::vector<Box> boxes;
};

// Discards every box.
class SilentReporter : public Reporter {
 public:
  void ShowBox(BoxIcon, std::string_view, std::string_view) override {}
};

}  // namespace phoneloc
