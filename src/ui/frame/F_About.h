#pragma once
// The about dialog: the product, its version and how to reach the maker.
#include "ui/frame/F_BaseFormStyle.h"

class QPushButton;

namespace phoneloc::ui {

class TfrmF_About : public TfrmF_BaseFormStyle {
  Q_OBJECT
 public:
  TfrmF_About(QWidget* owner, const std::filesystem::path& appDir);

 private:
  void btnOKClick();
  void img9Click();

  QPushButton* btnOK;
};

}  // namespace phoneloc::ui
