#pragma once
// The settings dialog: the three optional result columns and the number
// check column, read from and saved to config.ini.
#include "ui/frame/F_BaseFormStyle.h"

class QCheckBox;
class QPushButton;

namespace phoneloc {
class Reporter;
}

namespace phoneloc::ui {

class TfrmF_Set : public TfrmF_BaseFormStyle {
  Q_OBJECT
 public:
  TfrmF_Set(QWidget* owner, const std::filesystem::path& appDir, phoneloc::Reporter& reporter);

 protected:
  void FormCreate() override;

 private:
  void btnOKClick();
  void btnCancelClick();

  phoneloc::Reporter& reporter_;
  QCheckBox* chkGETAREACODE;
  QCheckBox* chkGETPOSTCODE;
  QCheckBox* chkGETRUNCOMP;
  QCheckBox* chkGETNUMCHECK;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace phoneloc::ui
