#include "frame/F_About.h"

#include <QLabel>
#include <QPushButton>

#include "frame/ClickLabel.h"
#include "frame/ErrorGuard.h"
#include "frame/Icons.h"
#include "frame/MakerInfo.h"
#include "frame/Shell.h"

namespace phoneloc::ui {
namespace {

QLabel* TextLine(QWidget* parent, const char* name, const QString& text, const QColor& color,
                 int top) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  f.setPixelSize(13);
  l->setFont(f);
  if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  l->move(82, top);
  l->adjustSize();
  return l;
}

}  // namespace

TfrmF_About::TfrmF_About(QWidget* owner, const std::filesystem::path& appDir)
    : TfrmF_BaseFormStyle(owner, appDir,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("TfrmF_About"));
  setWindowTitle(QStringLiteral("关于"));
  auto* c = new QWidget(this);
  c->setObjectName(QStringLiteral("pnlAbout"));

  auto* img1 = new QLabel(c);
  img1->setObjectName(QStringLiteral("img1"));
  img1->setPixmap(AppIcon(QStringLiteral("pin")).pixmap(48, 48));
  img1->setGeometry(16, 24, 48, 48);

  QLabel* lbl1 = TextLine(c, "lbl1",
                          QString::fromUtf8(kMakerBrand) + QStringLiteral("手机号码归属地查询软件  版本 ") +
                              QString::fromUtf8(kProductVersion),
                          QColor(0, 0, 255), 24);
  QFont title = lbl1->font();
  title.setBold(true);
  lbl1->setFont(title);
  lbl1->adjustSize();

  auto* lbl2 = new QLabel(c);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  lbl2->setText(QStringLiteral("<a href=\"%1\" style=\"color: palette(highlight);\">%2：%3</a>")
                    .arg(QString::fromUtf8(kMakerSiteUrl), QString::fromUtf8(kMakerSiteName),
                         QString::fromUtf8(kMakerSiteHost)));
  QFont f = lbl2->font();
  f.setPixelSize(13);
  lbl2->setFont(f);
  lbl2->setCursor(Qt::PointingHandCursor);
  lbl2->move(82, 61);
  lbl2->adjustSize();
  connect(lbl2, &QLabel::linkActivated, this,
          [](const QString& link) { Guarded([&] { OpenAddress(link); }); });

  TextLine(c, "lbl4", QStringLiteral("版权所有 © %1，保留所有权利。").arg(QString::fromUtf8(kMakerBrand)),
           QColor(0, 128, 0), 98);
  TextLine(c, "lbl6", QString::fromUtf8(kMakerCompany) + QStringLiteral("  提供技术支持"),
           QColor(128, 128, 0), 131);
  QLabel* lbl5 = TextLine(c, "lbl5", QStringLiteral("QQ：") + QString::fromUtf8(kMakerQQ),
                          QColor(255, 0, 255), 163);

  auto* img9 = new ClickLabel(c);
  img9->setObjectName(QStringLiteral("img9"));
  img9->setPixmap(ChatBadge());
  img9->setToolTip(QStringLiteral("点此可以和我聊天！"));
  img9->setGeometry(std::max(200, lbl5->geometry().right() + 12), 160, 77, 22);
  connect(img9, &ClickLabel::clicked, this, [this] { Guarded([this] { img9Click(); }); });

  btnOK = new QPushButton(QStringLiteral("确定(&O)"), c);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(82, 200, 271, 25);
  btnOK->setDefault(true);
  SetDefaultButton(btnOK);
  connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });

  setCentralWidget(c);
  int width = 372;
  for (QLabel* l : c->findChildren<QLabel*>()) width = std::max(width, l->geometry().right() + 20);
  setFixedSize(width, 242);
  btnOK->setFocus();
  RunFormCreate();
}

void TfrmF_About::btnOKClick() {
  SetModalResult(mrOk);
  close();
}

void TfrmF_About::img9Click() { OpenAddress(QString::fromUtf8(kMakerChatUrl)); }

}  // namespace phoneloc::ui
