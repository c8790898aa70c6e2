#include "ui/app/F_DbInfo.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include "ui/frame/CountText.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/UserError.h"
#include "core/lookup/DBPkg.h"
#include "core/lookup/LocationDatabase.h"
#include "core/locdata/DbInfo.h"

namespace phoneloc::ui {
namespace {

QString Utf8(const std::string& s) { return QString::fromStdString(s); }

QTableWidgetItem* Cell(const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return item;
}

}  // namespace

double TfrmF_DbInfo::SegmentShare(int segment) const {
  const int bar = segment - phoneloc::kFirstSegment + 1;
  return segmentBars_ && bar >= 1 && bar <= phoneloc::kLastSegment - phoneloc::kFirstSegment + 1
             ? segmentBars_->at(bar)
             : -1;
}

namespace {

double Percent(std::uint32_t present) {
  return 100.0 * static_cast<double>(present) / phoneloc::kPrefixesPerSegment;
}

// "140、141、145" of the segments whose count satisfies the test.
template <class Test>
QStringList SegmentsWhere(const phoneloc::DatabaseInfo& info, Test test) {
  QStringList list;
  for (std::size_t i = 0; i < info.segments.size(); ++i)
    if (test(info.segments[i])) list << QString::number(phoneloc::kFirstSegment + static_cast<int>(i));
  return list;
}

}  // namespace

TfrmF_DbInfo::TfrmF_DbInfo(QWidget* owner, const std::filesystem::path& appDir,
                           const std::filesystem::path& database)
    : TfrmF_BaseFormStyle(owner, appDir,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TfrmF_DbInfo"));
  setWindowTitle(QString::fromUtf8(kDbInfoCaption));
  auto* c = new QWidget(this);
  c->setObjectName(QStringLiteral("pnlDbInfo"));
  auto* layout = new QVBoxLayout(c);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  auto* facts = new QVBoxLayout;
  lblDbRows = new QLabel(c);
  lblDbRows->setObjectName(QStringLiteral("lblDbRows"));
  lblDbRows->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblDbDate = new QLabel(c);
  lblDbDate->setObjectName(QStringLiteral("lblDbDate"));
  lblDbMissing = new QLabel(c);
  lblDbMissing->setObjectName(QStringLiteral("lblDbMissing"));
  lblDbMissing->setWordWrap(true);
  lblDbMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QLabel* l : {lblDbRows, lblDbDate, lblDbMissing}) facts->addWidget(l);
  facts->addStretch(1);
  top->addLayout(facts, 1);

  tblDbCardTypes = new QTableWidget(0, 2, c);
  tblDbCardTypes->setObjectName(QStringLiteral("tblDbCardTypes"));
  tblDbCardTypes->setHorizontalHeaderLabels({QStringLiteral("卡类型"), QStringLiteral("行数")});
  tblDbCardTypes->verticalHeader()->hide();
  tblDbCardTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblDbCardTypes->setSelectionMode(QAbstractItemView::NoSelection);
  tblDbCardTypes->setFocusPolicy(Qt::NoFocus);
  tblDbCardTypes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  tblDbCardTypes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tblDbCardTypes->setFixedSize(300, 190);
  top->addWidget(tblDbCardTypes);
  layout->addLayout(top);

  auto* box = new QGroupBox(QStringLiteral("各号段的覆盖率（每个号段10000个号码段）"), c);
  box->setObjectName(QStringLiteral("grpDbSegments"));
  auto* boxLayout = new QVBoxLayout(box);
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->setBackgroundRoundness(0);
  chart_->setAnimationOptions(QChart::NoAnimation);
  chtDbSegments = new QChartView(chart_, box);
  chtDbSegments->setObjectName(QStringLiteral("chtDbSegments"));
  chtDbSegments->setRenderHint(QPainter::Antialiasing);
  chtDbSegments->setMinimumSize(860, 300);
  boxLayout->addWidget(chtDbSegments);
  layout->addWidget(box, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* btnOK = new QPushButton(QStringLiteral("关闭"), c);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  buttons->addWidget(btnOK);
  layout->addLayout(buttons);
  SetDefaultButton(btnOK);
  setCentralWidget(c);

  try {
    Show(phoneloc::ReadDatabaseInfo(database));
  } catch (const std::exception& e) {
    Show(phoneloc::DatabaseInfo{});
    LogHandlerError(database.string() + ": " + e.what());
    lblDbRows->setText(
        QStringLiteral("无法读取号码库：") +
        QString::fromStdString(UserErrorText(e, std::string(phoneloc::kDatabaseDamaged) + "。" + kDetailInLog)));
    lblDbMissing->clear();
  }
  ApplyColors();
  RunFormCreate();
}

void TfrmF_DbInfo::Show(const phoneloc::DatabaseInfo& info) {
  QString rows = QStringLiteral("行数：%1").arg(Count(info.rows));
  if (info.otherKeys) rows += QStringLiteral("（其中%1行不在1300000-1999999之内）").arg(Count(info.otherKeys));
  lblDbRows->setText(rows);
  lblDbDate->setText(QStringLiteral("数据日期：") + (info.hasDate ? Utf8(info.date) : QStringLiteral("（无）")));

  const QStringList empty = SegmentsWhere(info, [](std::uint32_t n) { return n == 0; });
  const QStringList partial =
      SegmentsWhere(info, [](std::uint32_t n) { return n > 0 && n < phoneloc::kPrefixesPerSegment; });
  QString gaps =
      empty.isEmpty()
          ? QStringLiteral("130至199的每个号段都有数据。")
          : QStringLiteral("没有数据的号段（%1个）：%2").arg(Count(empty.size())).arg(empty.join(QStringLiteral("、")));
  if (!partial.isEmpty())
    gaps += QStringLiteral("\n部分覆盖的号段（%1个）：%2")
                .arg(Count(partial.size()))
                .arg(partial.join(QStringLiteral("、")));
  lblDbMissing->setText(gaps);

  tblDbCardTypes->setRowCount(static_cast<int>(info.cardTypes.size()));
  for (std::size_t i = 0; i < info.cardTypes.size(); ++i) {
    const auto& [name, count] = info.cardTypes[i];
    const int r = static_cast<int>(i);
    tblDbCardTypes->setItem(r, 0, Cell(name.empty() ? QStringLiteral("（空）") : Utf8(name), false));
    tblDbCardTypes->setItem(r, 1, Cell(Count(count), true));
  }

  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  auto* series = new QBarSeries;
  series->setBarWidth(0.8);
  segmentBars_ = new QBarSet(QStringLiteral("覆盖率"));
  // An empty slot at either end: the chart leaves out a name that would
  // reach past the plot, which the names of 130 and 199 do.
  QStringList names{QStringLiteral(" ")};
  *segmentBars_ << 0.0;
  for (std::size_t i = 0; i < info.segments.size(); ++i) {
    *segmentBars_ << Percent(info.segments[i]);
    names << QString::number(phoneloc::kFirstSegment + static_cast<int>(i));
  }
  *segmentBars_ << 0.0;
  names << QStringLiteral("  ");
  series->append(segmentBars_);
  chart_->addSeries(series);
  auto* segments = new QBarCategoryAxis(chart_);
  segments->append(names);
  // Seventy names side by side: upright and whole, never cut to "…".
  segments->setLabelsAngle(-90);
  segments->setTruncateLabels(false);
  auto* share = new QValueAxis(chart_);
  share->setRange(0, 100);
  share->setTickCount(6);
  share->setLabelFormat(QStringLiteral("%d%%"));
  chart_->addAxis(segments, Qt::AlignBottom);
  chart_->addAxis(share, Qt::AlignLeft);
  series->attachAxis(segments);
  series->attachAxis(share);
  // The exact count of a bar, when the pointer rests on it.
  const auto counts = info.segments;
  connect(segmentBars_, &QBarSet::hovered, this, [counts](bool over, int bar) {
    const int index = bar - 1;
    if (!over || index < 0 || static_cast<std::size_t>(index) >= counts.size()) return QToolTip::hideText();
    const std::uint32_t n = counts[static_cast<std::size_t>(index)];
    QToolTip::showText(QCursor::pos(), QStringLiteral("%1号段：%2 / %3（%4%）")
                                           .arg(phoneloc::kFirstSegment + index)
                                           .arg(Count(n), Count(phoneloc::kPrefixesPerSegment))
                                           .arg(Percent(n), 0, 'f', 1));
  });
}

void TfrmF_DbInfo::ApplyColors() {
  // The chart paints itself: it takes the colours the skin gave the window.
  const QPalette pal = palette();
  const QColor background = pal.color(QPalette::Window);
  const QColor text = pal.color(QPalette::WindowText);
  const QColor bar = background.lightness() < 128 ? QColor(0x3f, 0xa2, 0xf7) : QColor(0x2b, 0x57, 0x9a);
  QColor grid = text;
  grid.setAlpha(50);
  chtDbSegments->setBackgroundBrush(background);
  chart_->setBackgroundBrush(background);
  chart_->setBackgroundPen(Qt::NoPen);
  chart_->setPlotAreaBackgroundVisible(false);
  for (QAbstractAxis* axis : chart_->axes()) {
    axis->setLabelsBrush(text);
    axis->setLinePen(QPen(grid, 1));
    axis->setGridLinePen(QPen(grid, 1));
  }
  if (segmentBars_) {
    segmentBars_->setColor(bar);
    segmentBars_->setBorderColor(bar);
  }
}

}  // namespace phoneloc::ui
