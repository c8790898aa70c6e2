// The window against the maker's site: a local server on 127.0.0.1 plays
// the site; the user's browser is replaced by a recorder.
#include <unistd.h>

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>

#include "UiFixture.h"
#include "UiTests.h"
#include "support/LocalHttpServer.h"
#include "support/Messages.h"
#include "ui/frame/ClickLabel.h"
#include "core/base/Codec.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/frame/Ribbon.h"
#include "ui/frame/Shell.h"
#include "ui/web/F_FormHint.h"
#include "ui/web/LinkLabel.h"
#include "core/web/PopupNotice.h"
#include "ui/web/SilentWebPage.h"

namespace phoneloc::ui::test {
namespace {

using phoneloc::test::ClosedPort;
using phoneloc::test::LocalHttpServer;
using phoneloc::test::Reply;
using phoneloc::test::SilentServer;

// Addresses the program hands to the user's browser, in order.
class OpenedAddresses {
 public:
  OpenedAddresses() {
    SetAddressOpener([this](const QString& a) {
      list << a;
      return true;
    });
  }
  ~OpenedAddresses() {
    SetAddressOpener([](const QString&) { return true; });
  }
  QStringList list;
};

Reply Html(const std::string& body) {
  return Reply(200, body, {{"Content-Type", "text/html; charset=utf-8"}});
}

void WriteSite(const AppFolder& folder, const std::string& site, const std::string& more = {}) {
  folder.Write("config.ini", "[Web]\r\nSite=" + site + "\r\n" + more);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool TabShown(TfrmF_Main& w) {
  auto* pages = Find<QTabWidget>(&w, "pgc2");
  return pages->isTabVisible(pages->indexOf(Find<QWidget>(&w, "tabZYYQ")));
}

const QStringList kProductLinks = {"btnIP", "btnSFZXC", "btnCK", "btnSMS", "btnHY", "btnCRM", "btnJXC"};

}  // namespace

class WebTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { MessageBoxes::ClearHistory(); }

  void withoutSiteNothingIsFetchedAndMakerLinksAreOff() {
    AppFolder folder;
    OpenedAddresses opened;
    auto w = OpenMainWindow(folder);
    QVERIFY(w->findChildren<QWebEngineView*>().isEmpty());
    QVERIFY(!TabShown(*w));
    QVERIFY(Find<QGroupBox>(w, "grpDBWY")->isHidden());
    QVERIFY(!Find<QTimer>(w, "tmrTG")->isActive());
    QVERIFY(!Find<QTimer>(w, "tmrPopup")->isActive());
    QVERIFY(!Exists(folder, "ad_info.ini"));

    QVERIFY(!Find<QToolButton>(w, "btnDaiCha")->isEnabled());
    QVERIFY(!Find<ClickLabel>(w, "img9")->isEnabled());
    auto* menu = Find<QMenu>(w, "pmu2");
    QCOMPARE(menu->actions().size(), kProductLinks.size());
    for (int i = 0; i < kProductLinks.size(); ++i) {
      QCOMPARE(menu->actions()[i]->objectName(), kProductLinks[i]);
      QVERIFY(!menu->actions()[i]->isEnabled());
    }
    auto* label = Find<QLabel>(w, "lblURL");
    QCOMPARE(LinkLabelCaption(label), QStringLiteral("Tolmera官方网站"));
    QVERIFY(LinkLabelTarget(label).isEmpty());

    // The update check: as for an unreachable server.
    auto* tmrUpdate = Find<QTimer>(w, "tmrUpdate");
    QVERIFY(tmrUpdate->isActive());
    QCOMPARE(tmrUpdate->interval(), 5000);
    Find<QToolButton>(w, "btnUpdate")->click();
    QTRY_COMPARE(w->PendingFetches(), 0);
    QCOMPARE(BoxCount(), 1);
    QCOMPARE(LastBoxText(), QString::fromUtf8(texts::kUpdateUnreachable));
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Warning);
    QSignalSpy fired(tmrUpdate, &QTimer::timeout);
    tmrUpdate->start(0);
    QVERIFY(fired.wait(2000));
    QVERIFY(!tmrUpdate->isActive());
    QTRY_COMPARE(w->PendingFetches(), 0);
    QCOMPARE(BoxCount(), 1);  // the quiet check stays quiet
    QVERIFY(opened.list.isEmpty());
    QVERIFY(w->findChildren<QWebEngineView*>().isEmpty());
    CloseMainWindow(w);
  }

  void promotionsOfTheLocalSiteSwitchTheWindowOn() {
    LocalHttpServer server;
    const std::string settings =
        "[21]\r\n"
        "ZS_GDZM_KQ=1\r\nZS_GDZM_INTERVAL=40\r\nZS_GDZM_WEB=" + server.Url("/ticker.txt") + "\r\n"
        "ZS_ZYYQ_KQ=1\r\nZS_ZYYQ_CAPTION=推荐软件\r\nZS_ZYYQ_WEB=" + server.Url("/tab.html") + "\r\n"
        "ZS_DBWY_KQ=1\r\nZS_DBWY_CAPTION=合作伙伴\r\nZS_DBWY_WIDTH=120\r\nZS_DBWY_WEB=" + server.Url("/pane.html") + "\r\n"
        "ZS_GGTP_KQ=1\r\n";
    // The site writes its pages in GBK.
    server.Route("/varnosk.htm", Reply::Ok(phoneloc::Utf8ToGbk(settings)));
    server.Route("/ticker.txt", Reply::Ok("a=" + server.Url("/a") + "$b=file:///etc/passwd$\"c c=" + server.Url("/c") + "\""));
    server.Route("/tab.html",
                 Html("<html><body><script>alert('a'); confirm('b'); prompt('c', 'd');"
                      "document.title = 'Tab page';</script></body></html>"));
    server.Route("/pane.html", Html("<html><head><title>Pane page</title></head><body>pane</body></html>"));
    AppFolder folder;
    WriteSite(folder, server.Url(""));
    OpenedAddresses opened;
    // Every step of the ticker is seen from the first: the recorder is
    // connected before the window is shown, after the window's own handler,
    // and a step reads the label and clicks it.
    QPointer<TfrmF_Main> w = new TfrmF_Main(folder.path());
    auto* tmrTG = Find<QTimer>(w, "tmrTG");
    auto* label = Find<QLabel>(w, "lblURL");
    QStringList shown;
    QObject recorder;
    connect(tmrTG, &QTimer::timeout, &recorder, [&] {
      shown << LinkLabelCaption(label);
      emit label->linkActivated(QStringLiteral("#"));
    });
    w->resize(1100, 700);
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(w->PendingFetches(), 0, 10000);

    QCOMPARE(folder.Read("ad_info.ini"), phoneloc::Utf8ToGbk(settings));
    QCOMPARE(Find<QTabWidget>(w, "pgc2")->currentWidget()->objectName(), QStringLiteral("tabMain"));

    // The tab, with its page loaded and its script's dialogs answered silently.
    QVERIFY(TabShown(*w));
    auto* pages = Find<QTabWidget>(w, "pgc2");
    QCOMPARE(pages->tabText(pages->indexOf(Find<QWidget>(w, "tabZYYQ"))), QStringLiteral("推荐软件"));
    auto* tab = Find<QWebEngineView>(w, "wbZYYQ");
    QVERIFY(tab);
    QCOMPARE(tab->parentWidget(), Find<QWidget>(w, "tabZYYQ"));
    QCOMPARE(tab->url(), QUrl(Q(server.Url("/tab.html"))));
    QTRY_COMPARE_WITH_TIMEOUT(tab->title(), QStringLiteral("Tab page"), 10000);
    QCOMPARE(qobject_cast<SilentWebPage*>(tab->page())->SuppressedDialogs(), 3);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // The pane under the grid.
    auto* pane = Find<QGroupBox>(w, "grpDBWY");
    QVERIFY(pane->isVisibleTo(w));
    QCOMPARE(pane->title(), QStringLiteral("合作伙伴"));
    QCOMPARE(pane->height(), 120);
    auto* paneView = Find<QWebEngineView>(w, "wbDBWY");
    QVERIFY(paneView);
    QCOMPARE(paneView->parentWidget(), static_cast<QWidget*>(pane));
    QTRY_COMPARE_WITH_TIMEOUT(paneView->title(), QStringLiteral("Pane page"), 10000);

    // The ticker steps the link label: the second entry first, then round.
    QVERIFY(tmrTG->isActive());
    QCOMPARE(tmrTG->interval(), 40);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 4, 5000);
    tmrTG->stop();
    QCOMPARE(shown.mid(0, 4), (QStringList{"b", "c c", "a", "b"}));
    // Only web addresses reach the browser; "b" opens nothing.
    QVERIFY(!opened.list.isEmpty());
    for (const QString& a : opened.list)
      QVERIFY2(a == Q(server.Url("/a")) || a == Q(server.Url("/c")), qPrintable(a));
    QCOMPARE(opened.list.mid(0, 2), (QStringList{Q(server.Url("/c")), Q(server.Url("/a"))}));

    // The popup's timer waits its 20 seconds.
    QVERIFY(Find<QTimer>(w, "tmrPopup")->isActive());
    QCOMPARE(Find<QTimer>(w, "tmrPopup")->interval(), 20000);

    // New windows from the views: web addresses the user asked for only.
    opened.list.clear();
    SilentWebPage* page = qobject_cast<SilentWebPage*>(paneView->page());
    page->RequestNewWindow(QUrl(Q(server.Url("/new"))), true);
    page->RequestNewWindow(QUrl(QStringLiteral("file:///etc/passwd")), true);
    page->RequestNewWindow(QUrl(Q(server.Url("/by-itself"))), false);
    QCOMPARE(opened.list, QStringList{Q(server.Url("/new"))});
    QCOMPARE(BoxCount(), 0);
    // Closing the window frees its browsers with their pages.
    QPointer<QWebEnginePage> tabPage = tab->page();
    CloseMainWindow(w);
    QVERIFY(tabPage.isNull());
  }

  // A site that takes the connection and never answers: the window is on
  // the screen and usable while the settings page is still awaited, and it
  // closes without waiting for the fetch's time limits.
  void aSiteThatNeverAnswersHoldsUpNothing() {
    SilentServer silent;
    AppFolder folder;
    WriteSite(folder, silent.Url(""));
    auto w = OpenMainWindow(folder, false);
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(), 1000);
    QCOMPARE(w->PendingFetches(), 1);
    Find<QToolButton>(w, "btnUpdate")->click();
    QCOMPARE(w->PendingFetches(), 2);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    QCOMPARE(w->Grid()->Model()->rowCount(), 1);
    QCOMPARE(w->PendingFetches(), 2);
    QVERIFY(!TabShown(*w));
    MessageBoxes::PrimeAnswer(1);  // the exit question: yes
    CloseMainWindow(w);
    QVERIFY(w.isNull());
    QVERIFY(!Exists(folder, "ad_info.ini"));
  }

  // The first browser view remakes the window natively; it must come back
  // maximised, as a window without promotions stays.
  void maximisedWindowStaysMaximisedWhenPromotionsCome() {
    LocalHttpServer server;
    server.Route("/varnosk.htm", Reply::Ok("[21]\r\nZS_DBWY_KQ=1\r\nZS_DBWY_WIDTH=60\r\nZS_DBWY_WEB=" +
                                           server.Url("/pane.html") + "\r\n"));
    server.Route("/pane.html", Html("<html><head><title>Pane page</title></head><body>pane</body></html>"));
    AppFolder folder;
    WriteSite(folder, server.Url(""));
    QPointer<TfrmF_Main> w = new TfrmF_Main(folder.path());
    w->showMaximized();
    QTRY_COMPARE_WITH_TIMEOUT(w->PendingFetches(), 0, 10000);
    QVERIFY(Find<QGroupBox>(w, "grpDBWY")->isVisibleTo(w));
    QVERIFY(Find<QWebEngineView>(w, "wbDBWY"));
    QTest::qWait(0);
    QVERIFY(w->isMaximized());
    CloseMainWindow(w);
  }

  void updateCheckAgainstTheLocalSite_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("askedText");
    QTest::addColumn<int>("askedIcon");
    QTest::addColumn<bool>("newVersion");
    const int info = static_cast<int>(phoneloc::BoxIcon::Information);
    const int warning = static_cast<int>(phoneloc::BoxIcon::Warning);
    QTest::newRow("newer version") << QByteArray("22") << true << texts::kNewVersion << info << true;
    QTest::newRow("blanks before the number") << QByteArray("  22") << true << texts::kNewVersion << info << true;
    QTest::newRow("same version") << QByteArray("21") << true << texts::kNoNewVersion << info << false;
    QTest::newRow("number and line break") << QByteArray("22\r\n") << true << texts::kNoNewVersion << info << false;
    QTest::newRow("blank page") << QByteArray(" \r\n") << true << texts::kUpdateUnreachable << warning << false;
    QTest::newRow("unreachable") << QByteArray() << false << texts::kUpdateUnreachable << warning << false;
  }
  void updateCheckAgainstTheLocalSite() {
    QFETCH(QByteArray, body);
    QFETCH(bool, reachable);
    QFETCH(QString, askedText);
    QFETCH(int, askedIcon);
    QFETCH(bool, newVersion);
    LocalHttpServer server;
    ClosedPort closed;
    server.Route("/update.htm", Reply::Ok(body.toStdString()));
    const std::string site = reachable ? server.Url("") : closed.Url("");
    AppFolder folder;
    WriteSite(folder, site);
    OpenedAddresses opened;
    auto w = OpenMainWindow(folder);
    QVERIFY(!w->NewVersionFound());

    // Asked by the user: every outcome is told.
    Find<QToolButton>(w, "btnUpdate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->PendingFetches(), 0, 10000);
    QCOMPARE(BoxCount(), 1);
    QCOMPARE(LastBoxText(), askedText);
    QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("提示"));
    QCOMPARE(static_cast<int>(MessageBoxes::History().back().icon), askedIcon);
    const QStringList upgrade = newVersion ? QStringList{Q(site + "/updatenew.htm")} : QStringList{};
    QCOMPARE(opened.list, upgrade);
    QCOMPARE(w->NewVersionFound(), newVersion);

    // The automatic check, once: only a newer version is told.
    MessageBoxes::ClearHistory();
    opened.list.clear();
    auto* tmrUpdate = Find<QTimer>(w, "tmrUpdate");
    QSignalSpy fired(tmrUpdate, &QTimer::timeout);
    tmrUpdate->start(0);
    QVERIFY(fired.wait(5000));
    QVERIFY(!tmrUpdate->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(w->PendingFetches(), 0, 10000);
    QCOMPARE(BoxCount(), newVersion ? 1 : 0);
    if (newVersion) QCOMPARE(LastBoxText(), askedText);
    QCOMPARE(opened.list, upgrade);
    QCOMPARE(w->NewVersionFound(), newVersion);
    if (reachable) {
      int versionRequests = 0;
      for (const auto& r : server.Requests()) versionRequests += r.target == "/update.htm";
      QCOMPARE(versionRequests, 2);
    }
    CloseMainWindow(w);
  }

  void linkButtonsOpenTheConfiguredPages() {
    ClosedPort site;  // the settings page never comes: no promotions
    AppFolder folder;
    const std::string siteUrl = site.Url("");
    WriteSite(folder, siteUrl,
              "IdCardSite=http://idcard.example.com/\r\nSmsSite=file:///bin/sh\r\n"
              "ChatPage=https://chat.example.com/talk\r\n");
    OpenedAddresses opened;
    auto w = OpenMainWindow(folder);

    auto* daiCha = Find<QToolButton>(w, "btnDaiCha");
    QVERIFY(daiCha->isEnabled());
    daiCha->click();
    QCOMPARE(opened.list.takeLast(), Q(siteUrl + "/daicha.html"));

    auto* menu = Find<QMenu>(w, "pmu2");
    QCOMPARE(Find<QToolButton>(w, "btnOther")->menu(), menu);
    auto action = [&](const QString& name) { return w->findChild<QAction*>(name); };
    QVERIFY(action("btnIP")->isEnabled());
    action("btnIP")->trigger();
    QCOMPARE(opened.list.takeLast(), Q(siteUrl + "/ip.html"));
    QVERIFY(action("btnSFZXC")->isEnabled());
    action("btnSFZXC")->trigger();
    QCOMPARE(opened.list.takeLast(), QStringLiteral("http://idcard.example.com/"));
    for (const char* off : {"btnCK", "btnSMS", "btnHY", "btnCRM", "btnJXC"})
      QVERIFY2(!action(QString::fromLatin1(off))->isEnabled(), off);

    // The hidden group shares the menu's commands.
    auto* bar3 = Find<RibbonGroup>(w, "bar3");
    QVERIFY(bar3->isHidden());
    QCOMPARE(bar3->Caption(), QStringLiteral("其它神器"));
    for (const char* name : {"btnIP", "btnSFZXC", "btnCK", "btnHY", "btnCRM"}) {
      auto* b = bar3->findChild<QToolButton*>(QStringLiteral("bar3_") + QString::fromLatin1(name));
      QVERIFY2(b, name);
      QCOMPARE(b->defaultAction(), action(QString::fromLatin1(name)));
    }
    QVERIFY(!bar3->findChild<QToolButton*>(QStringLiteral("bar3_btnSMS")));

    auto* img9 = Find<ClickLabel>(w, "img9");
    QVERIFY(img9->isEnabled());
    QTest::mouseClick(img9, Qt::LeftButton);
    QCOMPARE(opened.list.takeLast(), QStringLiteral("https://chat.example.com/talk"));

    auto* label = Find<QLabel>(w, "lblURL");
    QCOMPARE(LinkLabelCaption(label), QStringLiteral("Tolmera官方网站：") + Q(siteUrl.substr(7)));
    emit label->linkActivated(QStringLiteral("#"));
    QCOMPARE(opened.list.takeLast(), Q(siteUrl + "/"));
    QVERIFY(opened.list.isEmpty());
    QVERIFY(w->findChildren<QWebEngineView*>().isEmpty());
    CloseMainWindow(w);
  }

  void popupShownByTheTimerOpensLinksAndCloses() {
    LocalHttpServer server;
    server.Route("/varnosk.htm",
                 Reply::Ok("[21]\nZS_GGTP_KQ=1\nZS_GGTP_CAPTION=公告\nZS_GGTP_WEB=" + server.Url("/popup.html") +
                           "\nZS_GGTP_WIDTH=300\nZS_GGTP_HEIGHT=200\nZS_GGTP_CLICK=1\n"));
    server.Route("/popup.html",
                 Html("<html><head><title>Popup page</title><style>html,body,a{margin:0;display:block;"
                      "width:100%;height:100%}</style></head><body><a href=\"" + server.Url("/more") +
                      "\" target=\"_blank\">more</a></body></html>"));
    AppFolder folder;
    WriteSite(folder, server.Url(""));
    OpenedAddresses opened;
    auto w = OpenMainWindow(folder);
    auto* tmrPopup = Find<QTimer>(w, "tmrPopup");
    QVERIFY(tmrPopup->isActive());
    QVERIFY(!frmF_FormHint);
    tmrPopup->start(0);
    QTRY_VERIFY(frmF_FormHint);
    QVERIFY(!tmrPopup->isActive());
    QPointer<TfrmF_FormHint> popup = frmF_FormHint;
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->parentWidget(), static_cast<QWidget*>(w.data()));
    QCOMPARE(popup->windowTitle(), QStringLiteral("公告"));
    QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(popup->CloseOnNewWindow());
    QTRY_COMPARE(popup->frameGeometry().size(), QSize(300, 200));
    QTRY_COMPARE(popup->frameGeometry().topLeft(),
                 TfrmF_FormHint::PlaceOn(QGuiApplication::primaryScreen(), QSize(300, 200)));
    QTRY_COMPARE_WITH_TIMEOUT(popup->Browser()->title(), QStringLiteral("Popup page"), 10000);

    // A click on the page's link: the page opens in the user's browser and
    // the popup closes.
    QWidget* surface = popup->Browser()->focusProxy();
    QVERIFY(surface);
    QTRY_VERIFY(surface->isVisible());
    // The engine may take input only a little after the page has loaded: a
    // click that came too early is given again.
    for (int attempt = 0; attempt < 20 && opened.list.isEmpty() && popup; ++attempt) {
      QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(150, 100));
      if (QTest::qWaitFor([&] { return !opened.list.isEmpty(); }, 500)) break;
    }
    QVERIFY(!opened.list.isEmpty());
    for (const QString& a : opened.list) QCOMPARE(a, Q(server.Url("/more")));
    QTRY_VERIFY(popup.isNull());
    QVERIFY(!frmF_FormHint);
    CloseMainWindow(w);
  }

  void popupKeysAndLook_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("defaults") << "" << false << true;
    QTest::newRow("no close box") << "ZS_GGTP_CLOSE=0\r\n" << false << false;
    QTest::newRow("no border, whatever the close key") << "ZS_GGTP_BORDER=0\r\nZS_GGTP_CLOSE=1\r\n" << true << false;
  }
  void popupKeysAndLook() {
    QFETCH(QString, keys);
    QFETCH(bool, frameless);
    QFETCH(bool, closeBox);
    AppFolder folder(false);
    folder.Write("ad_info.ini",
                 "[21]\r\nZS_GGTP_CAPTION=提示框\r\nZS_GGTP_WIDTH=300\r\nZS_GGTP_HEIGHT=200\r\n" + keys.toStdString());
    QPointer<TfrmF_FormHint> popup = new TfrmF_FormHint(nullptr, folder.path());
    popup->show();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->windowTitle(), QStringLiteral("提示框"));
    QCOMPARE(bool(popup->windowFlags() & Qt::FramelessWindowHint), frameless);
    QCOMPARE(bool(popup->windowFlags() & Qt::WindowCloseButtonHint), closeBox && !frameless);
    QCOMPARE(popup->HasCloseBox(), closeBox);
    QVERIFY(!popup->CloseOnNewWindow());
    QTRY_COMPARE(popup->frameGeometry().topLeft(),
                 TfrmF_FormHint::PlaceOn(QGuiApplication::primaryScreen(), QSize(300, 200)));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int taskbar = screen.bottom() - avail.bottom();
    QCOMPARE(popup->frameGeometry().topLeft(),
             QPoint(screen.x() + screen.width() - 300, screen.y() + screen.height() - 200 - taskbar - 24));
    QVERIFY(popup->Browser());
    QCOMPARE(popup->Browser()->url(), QUrl(QStringLiteral("about:blank")));

    // A new window that the popup's page opens by itself is dropped and
    // the popup stays.
    popup->wb1NewWindow2(QUrl(QStringLiteral("http://127.0.0.1:9/x")), false);
    QVERIFY(popup);

    // Alt+F4 is eaten; Esc closes and frees the window.
    QTest::keyClick(popup.data(), Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
  }

  void popupWithoutSettingsStaysSmallAndClosesOnNewWindowWhenAsked() {
    AppFolder folder(false);
    // Missing file: the defaults (size 0 gives the smallest window).
    QPointer<TfrmF_FormHint> bare = new TfrmF_FormHint(nullptr, folder.path());
    QCOMPARE(bare->OuterSize(), QSize(1, 1));
    QCOMPARE(bare->windowTitle(), QString());
    QVERIFY(bare->HasCloseBox());
    bare->close();
    QTRY_VERIFY(bare.isNull());

    folder.Write("ad_info.ini", "[21]\r\nZS_GGTP_CLICK=1\r\nZS_GGTP_WEB=file:///etc/passwd\r\n");
    OpenedAddresses opened;
    QPointer<TfrmF_FormHint> popup = new TfrmF_FormHint(nullptr, folder.path());
    QVERIFY(popup->Settings().address.empty());  // only web addresses are shown
    popup->show();
    popup->wb1NewWindow2(QUrl(QStringLiteral("mailto:someone@example.com")), true);
    QVERIFY(opened.list.isEmpty());
    QTRY_VERIFY(popup.isNull());
  }

  void popupPlacement_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("taskbar of 40 at the bottom") << QSize(300, 200) << QRect(0, 0, 1920, 1080)
                                                 << QRect(0, 0, 1920, 1040) << QPoint(1620, 816);
    QTest::newRow("no taskbar") << QSize(300, 200) << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080)
                                << QPoint(1620, 856);
    QTest::newRow("taskbar at the top") << QSize(350, 200) << QRect(0, 0, 1366, 768)
                                        << QRect(0, 30, 1366, 738) << QPoint(1016, 544);
  }
  void popupPlacement() {
    QFETCH(QSize, window);
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    const int taskbar = phoneloc::BottomTaskbarHeight(screen.y(), screen.height(), available.y(), available.height());
    const phoneloc::PopupPlacement p =
        phoneloc::PlacePopup(window.width(), window.height(), screen.width(), screen.height(), taskbar);
    QCOMPARE(QPoint(p.left, p.top), topLeft);
  }

  void silentPagesLoadOnlyWebSchemes_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http") << "http://127.0.0.1/a" << true;
    QTest::newRow("https, upper case") << "HTTPS://example.com/" << true;
    QTest::newRow("blank frame") << "about:blank" << true;
    QTest::newRow("inline frame") << "data:text/html,x" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("mail program") << "mailto:a@example.com" << false;
    QTest::newRow("chat program") << "tencent://message/?uin=1" << false;
    QTest::newRow("ftp") << "ftp://example.com/" << false;
  }
  void silentPagesLoadOnlyWebSchemes() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(SilentWebPage::IsAllowedScheme(QUrl(url)), allowed);
  }

  void rootRunsWithoutTheSandbox() {
    // The test runner prepared the engine as the program does.
    if (::geteuid() == 0) QVERIFY(!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"));
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  }

 private:
  static bool Exists(const AppFolder& folder, const char* name) { return std::filesystem::exists(folder / name); }
};

std::unique_ptr<QObject> MakeWebTest() { return std::make_unique<WebTest>(); }

}  // namespace phoneloc::ui::test

#include "WebTest.moc"
