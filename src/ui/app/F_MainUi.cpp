// The main window's controls and their places.
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "ui/app/DbUpdate.h"
#include "ui/app/F_Main.h"
#include "ui/frame/ClickLabel.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/Icons.h"
#include "ui/frame/Localizer.h"
#include "ui/frame/MakerInfo.h"
#include "ui/frame/Ribbon.h"
#include "ui/frame/SkinController.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/InputFiles.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/lists/StatisticsPage.h"
#include <QApplication>
#include "ui/web/LinkLabel.h"
#include "ui/web/WebLinks.h"

namespace phoneloc::ui {

// Every control's handler goes through this wrapper. While a batch or a foreground job runs,
// IsRunning() is true and the click, key or signal is dropped, not queued. The batch lets events
// through between its rows, so without this check a handler could start inside the running batch.
// The lambda's context object is the window, so Qt removes the connection when the window is
// destroyed.
template <class Button, class Signal>
void TfrmF_Main::Bind(Button* button, Signal signal, void (TfrmF_Main::*handler)()) {
  connect(button, signal, this, [this, handler] {
    if (IsRunning()) return;
    // The member pointer is called on this window; a handler that is virtual dispatches to the
    // override like a normal call.
    Guarded([&] { (this->*handler)(); });
  });
}

// The order of steps matters. The ribbon and status bar must exist before the Bind calls and the
// DbUpdater connection, because those read btnSelFile, btnUpdateDb, img9 and the others, which
// stay null until they are built. The grid must exist before the filter bar, which takes the
// grid's model.
void TfrmF_Main::BuildUi() {
  setObjectName(QStringLiteral("TfrmF_Main"));
  setWindowTitle(QString::fromUtf8(kMainCaption));
  setWindowIcon(AppIcon(QStringLiteral("pin")));
  resize(1200, 760);

  // Both are children of the window, so Qt deletes them with it.
  skn1 = new SkinController(this);
  skn1->setObjectName(QStringLiteral("skn1"));
  lcl1 = new Localizer(this);
  lcl1->setObjectName(QStringLiteral("lcl1"));

  BuildRibbon();

  pgc2 = new QTabWidget(this);
  pgc2->setObjectName(QStringLiteral("pgc2"));
  pgc2->setDocumentMode(true);
  tabMain = new QWidget(pgc2);
  tabMain->setObjectName(QStringLiteral("tabMain"));
  // The result tab is added first, so it is index 0 and the page shown at start.
  pgc2->addTab(tabMain, QStringLiteral("批量查询结果"));
  tabZYYQ = new QWidget(pgc2);
  tabZYYQ->setObjectName(QStringLiteral("tabZYYQ"));
  auto* zyyqLayout = new QVBoxLayout(tabZYYQ);
  zyyqLayout->setContentsMargins(0, 0, 0, 0);
  // The web view of the promotion tab takes this place.
  wbZYYQ = new QWidget(tabZYYQ);
  wbZYYQ->setObjectName(QStringLiteral("wbZYYQ"));
  zyyqLayout->addWidget(wbZYYQ);
  pgc2->addTab(tabZYYQ, QStringLiteral("推荐"));
  // The promotion tab exists in the tab widget from the start, so indexOf finds it, but it stays
  // hidden until something shows it.
  pgc2->setTabVisible(pgc2->indexOf(tabZYYQ), false);
  tabStats = new StatisticsPage(pgc2);
  pgc2->addTab(tabStats, QStringLiteral("统计"));

  auto* mainLayout = new QVBoxLayout(tabMain);
  mainLayout->setContentsMargins(6, 6, 6, 6);
  spl1 = new QSplitter(Qt::Horizontal, tabMain);
  spl1->setObjectName(QStringLiteral("spl1"));
  // Neither pane can be dragged down to zero width; with the input pane's 150-pixel minimum below,
  // the memo and start button always stay reachable.
  spl1->setChildrenCollapsible(false);
  spl1->setHandleWidth(6);
  mainLayout->addWidget(spl1);

  auto* pnlInput = new QWidget(spl1);
  pnlInput->setObjectName(QStringLiteral("pnlInput"));
  auto* inputLayout = new QVBoxLayout(pnlInput);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->setSpacing(6);
  mmoInput = new InputMemo(pnlInput);
  mmoInput->setProperty("hint", QString::fromUtf8(kMemoHint));
  mmoInput->setPlaceholderText(QStringLiteral("每行一个手机或固话号码"));
  inputLayout->addWidget(mmoInput, 1);
  btnStart = new QPushButton(AppIcon(QStringLiteral("start")), QStringLiteral("开始查询"), pnlInput);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStart->setMinimumHeight(34);
  btnStart->setIconSize(QSize(18, 18));
  inputLayout->addWidget(btnStart);
  pnlInput->setMinimumWidth(150);
  spl1->addWidget(pnlInput);

  auto* pnlResult = new QWidget(spl1);
  pnlResult->setObjectName(QStringLiteral("pnlResult"));
  auto* resultLayout = new QVBoxLayout(pnlResult);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  resultLayout->setSpacing(6);
  // The grid views dxmData, the window's own table, not a copy. The FilterBar filters through the
  // grid's model, so both always agree on which rows are shown.
  cxgrdData = new ResultGridView(dxmData, pnlResult);
  pnlFilter = new FilterBar(*cxgrdData->Model(), pnlResult);
  resultLayout->addWidget(pnlFilter);
  // The stretch of 1 gives the grid all the height that the filter bar and the fixed 105-pixel
  // pane leave over.
  resultLayout->addWidget(cxgrdData, 1);
  grpDBWY = new QGroupBox(QStringLiteral("推荐"), pnlResult);
  grpDBWY->setObjectName(QStringLiteral("grpDBWY"));
  grpDBWY->setFixedHeight(105);
  auto* dbwyLayout = new QVBoxLayout(grpDBWY);
  dbwyLayout->setContentsMargins(2, 2, 2, 2);
  // The web view of the pane under the grid takes this place.
  wbDBWY = new QWidget(grpDBWY);
  wbDBWY->setObjectName(QStringLiteral("wbDBWY"));
  dbwyLayout->addWidget(wbDBWY);
  // The pane under the grid is built but hidden, so its 105 pixels are not taken from the grid
  // until it is shown.
  grpDBWY->hide();
  resultLayout->addWidget(grpDBWY);
  spl1->addWidget(pnlResult);
  // Only the result pane grows when the window is resized. The starting widths 230 + 970 add up to
  // the 1200-pixel width set above.
  spl1->setStretchFactor(0, 0);
  spl1->setStretchFactor(1, 1);
  spl1->setSizes({230, 970});

  pmu1 = new QMenu(this);
  pmu1->setObjectName(QStringLiteral("pmu1"));
  btnDelete = pmu1->addAction(QStringLiteral("删除选中行(&D)"));
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  btnDelete->setToolTip(QStringLiteral("删除选中行(D)"));
  // The grid receives the menu; the window only supplies its one action, whose click is bound
  // below.
  cxgrdData->SetPopupMenu(pmu1);

  setCentralWidget(pgc2);
  BuildStatusBar();
  // DbUpdater is made after the ribbon because its busy signal disables btnUpdateDb while an
  // import runs. When an import ends, the undo, redo and relookup buttons are checked again,
  // because new data may give relookup something to do.
  dbUpdater_ = new DbUpdater(*this);
  connect(dbUpdater_, &DbUpdater::busyChanged, btnUpdateDb, [this](bool busy) { btnUpdateDb->setEnabled(!busy); });
  connect(dbUpdater_, &DbUpdater::importEnded, this, [this] { UpdateHistoryButtons(); });

  // None of the three timers is started here. tmrUpdate fires once 5 s after start, tmrTG repeats
  // every 5 s, and tmrPopup fires once after 20 s.
  tmrUpdate = new QTimer(this);
  tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
  tmrUpdate->setInterval(5000);
  tmrUpdate->setSingleShot(true);
  tmrTG = new QTimer(this);
  tmrTG->setObjectName(QStringLiteral("tmrTG"));
  tmrTG->setInterval(5000);
  tmrPopup = new QTimer(this);
  tmrPopup->setObjectName(QStringLiteral("tmrPopup"));
  tmrPopup->setInterval(20000);
  tmrPopup->setSingleShot(true);

  Bind(btnStart, &QPushButton::clicked, &TfrmF_Main::btnStartClick);
  Bind(btnSelFile, &QToolButton::clicked, &TfrmF_Main::btnSelFileClick);
  Bind(btnExport, &QToolButton::clicked, &TfrmF_Main::btnExportClick);
  Bind(btnDelSame, &QToolButton::clicked, &TfrmF_Main::btnDelSameClick);
  Bind(btnDedupNumber, &QToolButton::clicked, &TfrmF_Main::btnDedupNumberClick);
  Bind(btnSet, &QToolButton::clicked, &TfrmF_Main::btnSetClick);
  Bind(btnUpdate, &QToolButton::clicked, &TfrmF_Main::btnUpdateClick);
  Bind(btnDaiCha, &QToolButton::clicked, &TfrmF_Main::btnDaiChaClick);
  Bind(btnAbout, &QToolButton::clicked, &TfrmF_Main::btnAboutClick);
  Bind(btnExit, &QToolButton::clicked, &TfrmF_Main::btnExitClick);
  // Bind is a template, so the same guard covers a QAction's triggered signal as well as buttons.
  Bind(btnDelete, &QAction::triggered, &TfrmF_Main::btnDeleteClick);
  Bind(btnUpdateDb, &QToolButton::clicked, &TfrmF_Main::btnUpdateDbClick);
  Bind(btnDbInfo, &QToolButton::clicked, &TfrmF_Main::btnDbInfoClick);
  Bind(btnUndo, &QToolButton::clicked, &TfrmF_Main::btnUndoClick);
  Bind(btnRedo, &QToolButton::clicked, &TfrmF_Main::btnRedoClick);
  Bind(btnRelookup, &QToolButton::clicked, &TfrmF_Main::btnRelookupClick);
  // A text box focused keeps Ctrl+Z and Ctrl+Y for its own text.
  auto* undoKey = new QShortcut(QKeySequence::Undo, this);
  undoKey->setObjectName(QStringLiteral("scUndo"));
  // Ctrl+Y is given directly rather than QKeySequence::Redo, whose keys differ between platforms,
  // so the key always matches the redo tooltip.
  auto* redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
  redoKey->setObjectName(QStringLiteral("scRedo"));
  // The shortcuts go through Bind like the buttons, so Ctrl+Z and Ctrl+Y do nothing while a batch
  // or job runs.
  Bind(undoKey, &QShortcut::activated, &TfrmF_Main::btnUndoClick);
  Bind(redoKey, &QShortcut::activated, &TfrmF_Main::btnRedoClick);
  Bind(img9, &ClickLabel::clicked, &TfrmF_Main::img9Click);
  Bind(mmoInput, &InputMemo::mouseEntered, &TfrmF_Main::mmoInputMouseEnter);
  // The statistics follow every change of the table's rows; the row count
  // in the status bar also follows the filter.
  ResultTableModel* model = cxgrdData->Model();
  // The history buttons are refreshed outside Guarded and the statistics inside it, so an error
  // while counting cannot leave the buttons stale.
  connect(model, &ResultTableModel::tableChanged, this, [this] {
    UpdateHistoryButtons();
    Guarded([this] { UpdateStatistics(); });
  });
  // The row count is redrawn on each model reset, which is how filtering and table changes reach
  // the status bar.
  connect(model, &ResultTableModel::modelReset, this, &TfrmF_Main::UpdateShownRows);
  // A click on the statistics page is ignored while busy, like any other command.
  connect(tabStats, &StatisticsPage::filterRequested, this, [this](phoneloc::LocField field, const QString& value) {
    if (!IsRunning()) Guarded([&] { FilterGridBy(field, value); });
  });
  // Whatever set the filter (the filter bar or the statistics page), the statistics page shows the
  // same number checks as the grid.
  connect(model, &ResultTableModel::filterChanged, this,
          [this, model] { tabStats->ShowCheckFilter(model->Filter().Checks()); });
  connect(tabStats, &StatisticsPage::checkFilterRequested, this,
          [this](const std::vector<phoneloc::NumberCheck>& checks) {
            if (IsRunning()) return;
            Guarded([&] {
              // The wait cursor covers only the filtering, which may take a while on a large
              // table. The page then switches to the grid, shown from its first row.
              QApplication::setOverrideCursor(Qt::WaitCursor);
              pnlFilter->FilterByChecks(checks);
              QApplication::restoreOverrideCursor();
              pgc2->setCurrentWidget(tabMain);
              cxgrdData->ShowFirstRow();
            });
          });
  // Timers also fire between the rows of a batch, which lets them run; a
  // single-shot timer skipped then would never come again.
  const std::pair<QTimer*, void (TfrmF_Main::*)()> timers[] = {
      {tmrUpdate, &TfrmF_Main::tmrUpdateTimer},
      {tmrTG, &TfrmF_Main::tmrTGTimer},
      {tmrPopup, &TfrmF_Main::tmrPopupTimer},
  };
  for (const auto& [timer, handler] : timers)
    connect(timer, &QTimer::timeout, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  // Focus starts in the memo, so the user can type or paste numbers at once.
  mmoInput->setFocus();
}

// The ribbon is built top-down: each group's buttons appear in the order they are added, and
// setMenuWidget puts the whole bar where a menu bar would go.
void TfrmF_Main::BuildRibbon() {
  rbn1 = new RibbonBar(this);
  rbn1->setProperty("tabCaption", QStringLiteral("系统功能"));
  bar2 = rbn1->AddGroup(QStringLiteral("bar2"), QStringLiteral("操作"));
  btnSelFile = bar2->AddLargeButton(QStringLiteral("btnSelFile"), QStringLiteral("选择待处理文件(&S)"),
                                    QStringLiteral("选择待处理文件(S)"), AppIcon(QStringLiteral("open")));
  btnExport = bar2->AddLargeButton(QStringLiteral("btnExport"), QStringLiteral("导出数据(&E)"),
                                   QStringLiteral("导出数据(E)"), AppIcon(QStringLiteral("export")));
  btnDelSame = bar2->AddLargeButton(QStringLiteral("btnDelSame"), QStringLiteral("号码去重(&Q)"),
                                    QStringLiteral("号码去重(Q)"), AppIcon(QStringLiteral("dedup")));
  // The same number written with blanks, dashes or +86 is still one number.
  btnDedupNumber =
      bar2->AddLargeButton(QStringLiteral("btnDedupNumber"), QStringLiteral("按号码去重(&N)"),
                           QStringLiteral("按号码去重(N)：忽略空格、横线和+86、0086等前缀，同一号码只保留第一行"),
                           AppIcon(QStringLiteral("dedup-number")));
  btnUndo = bar2->AddLargeButton(QStringLiteral("btnUndo"), QStringLiteral("撤销"),
                                 QStringLiteral("撤销去重、删除或重新查询 (Ctrl+Z)"), AppIcon(QStringLiteral("undo")));
  btnRedo = bar2->AddLargeButton(QStringLiteral("btnRedo"), QStringLiteral("重做"),
                                 QStringLiteral("重做撤销的一步 (Ctrl+Y)"), AppIcon(QStringLiteral("redo")));
  // Both stay disabled until UpdateHistoryButtons finds a step to take back or repeat.
  btnUndo->setEnabled(false);
  btnRedo->setEnabled(false);
  // Alt+S belongs to btnSelFile and Alt+E to btnExport; a key shared by
  // two buttons would only move the focus between them.
  btnSet = bar2->AddLargeButton(QStringLiteral("btnSet"), QStringLiteral("系统设置(&T)"),
                                QStringLiteral("系统设置(T)"), AppIcon(QStringLiteral("settings")));
  btnUpdate = bar2->AddLargeButton(QStringLiteral("btnUpdate"), QStringLiteral("检查更新(&U)"),
                                   QStringLiteral("检查更新(U)"), AppIcon(QStringLiteral("update")));
  btnDaiCha = bar2->AddLargeButton(QStringLiteral("btnDaiCha"), QStringLiteral("代查服务(&D)"),
                                   QStringLiteral("代查服务(D)"), AppIcon(QStringLiteral("service")));
  btnAbout = bar2->AddLargeButton(QStringLiteral("btnAbout"), QStringLiteral("关于本软件(&A)"),
                                  QStringLiteral("关于本软件(A)"), AppIcon(QStringLiteral("about")));
  btnOther = bar2->AddLargeButton(QStringLiteral("btnOther"), QStringLiteral("其它神器(&O)"),
                                  QStringLiteral("其它神器(O)"), AppIcon(QStringLiteral("tools")));
  // With InstantPopup, btnOther only opens pmu2 and emits no command of its own, so it has no Bind
  // call.
  pmu2 = new QMenu(this);
  pmu2->setObjectName(QStringLiteral("pmu2"));
  btnOther->setMenu(pmu2);
  btnOther->setPopupMode(QToolButton::InstantPopup);

  barDb = rbn1->AddGroup(QStringLiteral("barDb"), QStringLiteral("号码库"));
  btnUpdateDb = barDb->AddLargeButton(QStringLiteral("btnUpdateDb"), QStringLiteral("更新号码库"),
                                      QStringLiteral("用phone.dat或CSV文件更新号码库"), AppIcon(QStringLiteral("dbupdate")));
  btnDbInfo = barDb->AddLargeButton(QStringLiteral("btnDbInfo"), QStringLiteral("号码库信息"),
                                    QStringLiteral("号码库的行数、日期、卡类型和各号段的覆盖率"), AppIcon(QStringLiteral("dbinfo")));
  // The results keep the data they were looked up with until asked.
  btnRelookup = barDb->AddLargeButton(QStringLiteral("btnRelookup"), QString::fromUtf8(kRelookupCaption),
                                      QStringLiteral("用更新后的号码库重新查询表格中的号码"),
                                      AppIcon(QStringLiteral("relookup")));
  btnRelookup->setEnabled(false);

  // The group is hidden; AddProductLinks fills both it and pmu2 from the program folder, so the
  // links are reached through btnOther.
  bar3 = rbn1->AddGroup(QStringLiteral("bar3"), QStringLiteral("其它神器"));
  bar3->hide();
  AddProductLinks(pmu2, bar3, AppDir());

  bar4 = rbn1->AddGroup(QStringLiteral("bar4"), QStringLiteral("退出"));
  btnExit = bar4->AddLargeButton(QStringLiteral("btnExit"), QStringLiteral("退出(&X)"),
                                 QStringLiteral("退出(X)"), AppIcon(QStringLiteral("exit")));

  // The quick-access toolbar: one button per skin, filled when shown.
  auto* skins = new RibbonGroup(QStringLiteral("barSkins"), QStringLiteral("界面风格"), rbn1);
  // The toolbar is left empty here; BuildSkinButtons adds one button per skin.
  bar1 = new QToolBar(QStringLiteral("app"), skins);
  bar1->setObjectName(QStringLiteral("bar1"));
  bar1->setIconSize(QSize(22, 22));
  bar1->setMovable(false);
  bar1->setFloatable(false);
  skins->AddWidget(bar1);
  rbn1->AddTrailingWidget(skins);
  setMenuWidget(rbn1);
}

// Plain widgets line up from the left in the order added; the permanent ones below stay at the
// right edge.
void TfrmF_Main::BuildStatusBar() {
  stb1 = new QStatusBar(this);
  stb1->setObjectName(QStringLiteral("stb1"));
  stb1->setSizeGripEnabled(true);
  pro1 = new QProgressBar(stb1);
  pro1->setObjectName(QStringLiteral("pro1"));
  pro1->setFixedWidth(250);
  pro1->setRange(0, 100);
  pro1->setValue(0);
  pro1->setTextVisible(false);
  stb1->addWidget(pro1);
  // Shown while an export runs; the export then stops and writes nothing.
  btnCancelJob = new QPushButton(QStringLiteral("取消"), stb1);
  btnCancelJob->setObjectName(QStringLiteral("btnCancelJob"));
  // While a job runs, the window shows a busy cursor; the arrow on this button shows it can still
  // be clicked.
  btnCancelJob->setCursor(Qt::ArrowCursor);
  btnCancelJob->hide();
  stb1->addWidget(btnCancelJob);

  lblContact = new QLabel(stb1);
  lblContact->setObjectName(QStringLiteral("lblContact"));
  lblContact->setFixedWidth(300);
  lblContact->setAlignment(Qt::AlignCenter);
  lblContact->setText(QString::fromUtf8(kMakerCompany) + QStringLiteral("  QQ：") + QString::fromUtf8(kMakerQQ));
  stb1->addWidget(lblContact);

  lblURL = new QLabel(stb1);
  lblURL->setObjectName(QStringLiteral("lblURL"));
  lblURL->setAlignment(Qt::AlignCenter);
  // The site's address comes from config.ini when the window is shown.
  SetLinkLabel(lblURL, QString::fromUtf8(kMakerSiteName), QString());
  connect(lblURL, &QLabel::linkActivated, this, [this] { Guarded([this] { OpenLinkLabel(lblURL); }); });
  // A stretch of 1 lets the site label take all spare width between the left widgets and the
  // permanent ones.
  stb1->addWidget(lblURL, 1);

  lblUpdateCheck = new QLabel(QString::fromUtf8(kUpdateChecking), stb1);
  lblUpdateCheck->setObjectName(QStringLiteral("lblUpdateCheck"));
  lblUpdateCheck->hide();
  stb1->addPermanentWidget(lblUpdateCheck);

  // This text is replaced by UpdateShownRows each time the model resets.
  lblRows = new QLabel(QStringLiteral("共 0 行"), stb1);
  lblRows->setObjectName(QStringLiteral("lblRows"));
  stb1->addPermanentWidget(lblRows);

  img9 = new ClickLabel(stb1);
  img9->setObjectName(QStringLiteral("img9"));
  img9->setPixmap(ChatBadge());
  img9->setToolTip(QStringLiteral("点此可以和我聊天！"));
  // In Qt a disabled widget gets no mouse clicks, so img9Click cannot run until something enables
  // the badge.
  img9->setEnabled(false);
  stb1->addPermanentWidget(img9);
  setStatusBar(stb1);
}

}  // namespace phoneloc::ui
