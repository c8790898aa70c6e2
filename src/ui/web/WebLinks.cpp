#include "ui/web/WebLinks.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "ui/frame/ErrorGuard.h"
#include "ui/frame/Icons.h"
#include "ui/frame/MakerInfo.h"
#include "ui/frame/Ribbon.h"
#include "ui/frame/Shell.h"
#include "ui/web/LinkLabel.h"
#include "core/web/WebAddress.h"

namespace phoneloc::ui {
namespace {

struct ProductLink {
  const char* name;
  const char* caption;
  phoneloc::WebLink link;
  bool inHiddenGroup;
};

constexpr ProductLink kProductLinks[] = {
    {"btnIP", "批量查IP地址归属地", phoneloc::WebLink::Ip, true},
    {"btnSFZXC", "批量查身份证归属地", phoneloc::WebLink::IdCard, true},
    {"btnCK", "仓库管理软件", phoneloc::WebLink::Warehouse, true},
    {"btnSMS", "短信群发", phoneloc::WebLink::Sms, false},
    {"btnHY", "会员管理软件", phoneloc::WebLink::Member, true},
    {"btnCRM", "CRM呼叫中心", phoneloc::WebLink::Crm, true},
    {"btnJXC", "进销存软件", phoneloc::WebLink::Inventory, false},
};

}  // namespace

void AddProductLinks(QMenu* menu, RibbonGroup* hiddenGroup, const std::filesystem::path& appDir) {
  for (const ProductLink& p : kProductLinks) {
    const QString caption = QString::fromUtf8(p.caption);
    auto* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(p.name));
    action->setToolTip(caption);
    action->setEnabled(false);
    const phoneloc::WebLink link = p.link;
    QObject::connect(action, &QAction::triggered, menu,
                     [appDir, link] { Guarded([&] { OpenWebLink(appDir, link); }); });
    if (p.inHiddenGroup && hiddenGroup) {
      QToolButton* b = hiddenGroup->AddLargeButton(QStringLiteral("bar3_") + action->objectName(), caption,
                                                   caption, AppIcon(QStringLiteral("tools")));
      b->setDefaultAction(action);
      b->setIcon(AppIcon(QStringLiteral("tools")));
    }
  }
}

void EnableWebLinks(QWidget* window, const phoneloc::WebSettings& web) {
  auto enable = [&](const char* name, phoneloc::WebLink link) {
    const bool on = phoneloc::IsWebAddress(web.LinkAddress(link));
    if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(on);
    else if (auto* a = window->findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(on);
  };
  enable("btnDaiCha", phoneloc::WebLink::DaiCha);
  for (const ProductLink& p : kProductLinks) enable(p.name, p.link);
  enable("img9", phoneloc::WebLink::Chat);
  if (auto* label = window->findChild<QLabel*>(QStringLiteral("lblURL")))
    SetLinkLabel(label, SiteLinkCaption(web),
                 web.HasSite() ? QString::fromStdString(web.site + "/") : QString());
}

void OpenWebLink(const std::filesystem::path& appDir, phoneloc::WebLink link) {
  const std::string address = phoneloc::ReadWebSettings(appDir).LinkAddress(link);
  if (phoneloc::IsWebAddress(address)) OpenAddress(QString::fromStdString(address));
}

}  // namespace phoneloc::ui
