#include "ui/frame/F_About.h"

#include <QLabel>
#include <QPushButton>

#include "ui/frame/ClickLabel.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/Icons.h"
#include "ui/frame/MakerInfo.h"
#include "ui/frame/Shell.h"
#include "core/web/WebAddress.h"
#include "core/web/WebSettings.h"

namespace phoneloc::ui {
namespace {

// The colours come from the style sheets, so that a skin can lighten them.
QLabel* TextLine(QWidget* parent, const char* name, const QString& text, int top) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  f.setPixelSize(13);
  l->setFont(f);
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
                          24);
  QFont title = lbl1->font();
  title.setBold(true);
  lbl1->setFont(title);
  lbl1->adjustSize();

  // The site and the chat page are the configured ones; without them the
  // line and the badge are shown disabled rather than as dead links.
  const phoneloc::WebSettings web = phoneloc::ReadWebSettings(appDir);
  auto* lbl2 = new QLabel(c);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  const QString siteCaption = SiteLinkCaption(web).toHtmlEscaped();
  if (web.HasSite()) {
    lbl2->setText(QStringLiteral("<a href=\"%1\" style=\"color: palette(highlight);\">%2</a>")
                      .arg(QString::fromStdString(web.site + "/").toHtmlEscaped(), siteCaption));
    lbl2->setCursor(Qt::PointingHandCursor);
  } else {
    lbl2->setText(siteCaption);
    lbl2->setEnabled(false);
  }
  QFont f = lbl2->font();
  f.setPixelSize(13);
  lbl2->setFont(f);
  lbl2->move(82, 61);
  lbl2->adjustSize();
  connect(lbl2, &QLabel::linkActivated, this,
          [](const QString& link) { Guarded([&] { OpenAddress(link); }); });

  TextLine(c, "lbl4", QStringLiteral("版权所有 © %1，保留所有权利。").arg(QString::fromUtf8(kMakerBrand)), 98);
  TextLine(c, "lbl6", QString::fromUtf8(kMakerCompany) + QStringLiteral("  提供技术支持"), 131);
  QLabel* lbl5 = TextLine(c, "lbl5", QStringLiteral("QQ：") + QString::fromUtf8(kMakerQQ), 163);

  auto* img9 = new ClickLabel(c);
  img9->setObjectName(QStringLiteral("img9"));
  img9->setPixmap(ChatBadge());
  img9->setToolTip(QStringLiteral("点此可以和我聊天！"));
  img9->setGeometry(std::max(200, lbl5->geometry().right() + 12), 160, 77, 22);
  img9->setEnabled(phoneloc::IsWebAddress(web.LinkAddress(phoneloc::WebLink::Chat)));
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

void TfrmF_About::img9Click() {
  const std::string chat = phoneloc::ReadWebSettings(AppDir()).LinkAddress(phoneloc::WebLink::Chat);
  if (phoneloc::IsWebAddress(chat)) OpenAddress(QString::fromStdString(chat));
}

}  // namespace phoneloc::ui
