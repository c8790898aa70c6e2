#include "ui/frame/F_Set.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/base/Config.h"
#include "ui/frame/ErrorGuard.h"
#include "core/base/Reporter.h"

namespace phoneloc::ui {
namespace {

QFrame* RaisedPanel(const QString& name, QWidget* parent) {
  auto* p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::StyledPanel);
  p->setFrameShadow(QFrame::Raised);
  return p;
}

}  // namespace

TfrmF_Set::TfrmF_Set(QWidget* owner, const std::filesystem::path& appDir,
                     phoneloc::Reporter& reporter)
    : TfrmF_BaseFormStyle(owner, appDir,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      reporter_(reporter) {
  setObjectName(QStringLiteral("TfrmF_Set"));
  setWindowTitle(QStringLiteral("系统设置"));

  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  QFrame* pnl1 = RaisedPanel(QStringLiteral("pnl1"), central);
  auto* boxes = new QVBoxLayout(pnl1);
  boxes->setContentsMargins(24, 20, 22, 16);
  boxes->setSpacing(12);
  chkGETAREACODE = new QCheckBox(QStringLiteral("获取归属地时同时获取城市区号"), pnl1);
  chkGETAREACODE->setObjectName(QStringLiteral("chkGETAREACODE"));
  chkGETPOSTCODE = new QCheckBox(QStringLiteral("获取归属地时同时获取邮政编码"), pnl1);
  chkGETPOSTCODE->setObjectName(QStringLiteral("chkGETPOSTCODE"));
  chkGETRUNCOMP = new QCheckBox(QStringLiteral("获取归属地时同时获取卡类型信息"), pnl1);
  chkGETRUNCOMP->setObjectName(QStringLiteral("chkGETRUNCOMP"));
  chkGETNUMCHECK = new QCheckBox(QStringLiteral("获取归属地时同时进行号码检查"), pnl1);
  chkGETNUMCHECK->setObjectName(QStringLiteral("chkGETNUMCHECK"));
  chkGETNUMCHECK->setToolTip(QStringLiteral("增加“号码检查”列：手机、固话、服务号码、位数不对、号段不存在、无效"));
  for (QCheckBox* c : {chkGETAREACODE, chkGETPOSTCODE, chkGETRUNCOMP, chkGETNUMCHECK}) {
    c->setMinimumWidth(217);
    boxes->addWidget(c);
  }
  boxes->addStretch(1);
  v->addWidget(pnl1, 1);

  QFrame* pnl2 = RaisedPanel(QStringLiteral("pnl2"), central);
  pnl2->setFixedHeight(41);
  auto* buttons = new QHBoxLayout(pnl2);
  buttons->setContentsMargins(8, 8, 18, 8);
  buttons->setSpacing(13);
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("确定(&0)"), pnl2);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("取消(&C)"), pnl2);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {btnOK, btnCancel}) {
    b->setMinimumSize(83, 25);
    buttons->addWidget(b);
  }
  btnOK->setDefault(true);
  SetDefaultButton(btnOK);
  v->addWidget(pnl2);
  setCentralWidget(central);

  connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });

  QSize size = central->sizeHint().expandedTo(QSize(263, 174));
  setFixedSize(size);
  RunFormCreate();
}

void TfrmF_Set::FormCreate() {
  TfrmF_BaseFormStyle::FormCreate();
  const phoneloc::LookupSwitches on = phoneloc::Settings(AppDir()).Switches();
  chkGETAREACODE->setChecked(on.areaCode);
  chkGETPOSTCODE->setChecked(on.postCode);
  chkGETRUNCOMP->setChecked(on.runComp);
  chkGETNUMCHECK->setChecked(on.numberCheck);
}

void TfrmF_Set::btnOKClick() {
  phoneloc::Settings settings(AppDir());
  try {
    settings.SetSwitches({chkGETAREACODE->isChecked(), chkGETPOSTCODE->isChecked(), chkGETRUNCOMP->isChecked(),
                          chkGETNUMCHECK->isChecked()});
  } catch (const std::exception& e) {
    // The user must learn that the choice was not kept; the dialog stays
    // open so that it can be retried or cancelled.
    LogHandlerError(e.what());
    reporter_.ShowErrorBox("保存失败，无法写入设置文件：\r\n" + settings.Path().string(), "错误");
    return;
  }
  reporter_.ShowInfoBox("恭喜，保存成功！", "提示");
  SetModalResult(mrOk);
}

void TfrmF_Set::btnCancelClick() { SetModalResult(mrCancel); }

}  // namespace phoneloc::ui
