#include "ui/lists/StatisticsPage.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/frame/CountText.h"
#include "core/results/RowFilter.h"

namespace phoneloc::ui {
namespace {

constexpr int kBarHeight = 24;
constexpr int kTableWidth = 300;

QString Utf8(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }
QString Caption(const std::string& value) { return value.empty() ? QStringLiteral("（空）") : Utf8(value); }
QString Share(std::size_t count, std::size_t total) { return Utf8(phoneloc::SharePercent(count, total)); }

QTableWidgetItem* Cell(const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return item;
}

QTableWidget* MakeTable(QWidget* parent, const QString& name, const QStringList& captions) {
  auto* t = new QTableWidget(0, static_cast<int>(captions.size()), parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(captions);
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setAlternatingRowColors(true);
  t->setWordWrap(false);
  t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < captions.size(); ++c) t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  t->verticalHeader()->setDefaultSectionSize(kBarHeight);
  return t;
}

// A step of the value axis that gives a handful of round ticks.
double NiceMax(std::size_t largest) {
  if (largest < 5) return 5;
  const double raw = static_cast<double>(largest) * 1.15;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * magnitude >= raw) return f * magnitude;
  return 10 * magnitude;
}

}  // namespace

StatisticsPage::StatisticsPage(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("tabStats"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  pnlStats = new QWidget(this);
  pnlStats->setObjectName(QStringLiteral("pnlStats"));
  auto* layout = new QVBoxLayout(pnlStats);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(10);

  lblStatsHint = new QLabel(QStringLiteral("点击图中的条形或表中的一行，即在“批量查询结果”页中只显示这些号码。"
                                              "按省份和城市的占比以查到归属地的行数为准，按卡类型的占比以知道卡类型的行数为准。"), pnlStats);
  lblStatsHint->setObjectName(QStringLiteral("lblStatsHint"));
  layout->addWidget(lblStatsHint);

  auto* summaryBox = new QGroupBox(QStringLiteral("概况"), pnlStats);
  summaryBox->setObjectName(QStringLiteral("grpSummary"));
  auto* summaryLayout = new QHBoxLayout(summaryBox);
  tblSummary = MakeTable(summaryBox, QStringLiteral("tblSummary"),
                         {QStringLiteral("项目"), QStringLiteral("行数"), QStringLiteral("占比")});
  tblSummary->setSelectionMode(QAbstractItemView::NoSelection);
  tblSummary->setFixedWidth(kTableWidth);
  tblSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblSummary->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  tblSummary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  summaryLayout->addWidget(tblSummary);
  summaryLayout->addStretch(1);
  layout->addWidget(summaryBox);

  grpCheck = new QGroupBox(QStringLiteral("号码检查"), pnlStats);
  grpCheck->setObjectName(QStringLiteral("grpCheck"));
  auto* checkLayout = new QHBoxLayout(grpCheck);
  tblCheck = MakeTable(grpCheck, QStringLiteral("tblCheck"),
                       {QStringLiteral("号码检查"), QStringLiteral("行数"), QStringLiteral("占比")});
  tblCheck->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblCheck->setFixedWidth(kTableWidth);
  tblCheck->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblCheck->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblCheck->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  tblCheck->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  tblCheck->setCursor(Qt::PointingHandCursor);
  tblCheck->setToolTip(QStringLiteral("点击一行：在结果中只显示这些号码；按住Ctrl可多选（如手机和固话）"));
  checkLayout->addWidget(tblCheck);
  checkLayout->addStretch(1);
  layout->addWidget(grpCheck);
  // A click (with Ctrl or Shift too) filters by every value then selected.
  connect(tblCheck, &QTableWidget::itemSelectionChanged, this, [this] {
    if (fillingChecks_) return;
    std::vector<phoneloc::NumberCheck> checks;
    for (int r = 0; r < tblCheck->rowCount(); ++r)
      if (tblCheck->item(r, 0) && tblCheck->item(r, 0)->isSelected())
        if (const auto c = phoneloc::NumberCheckOf(tblCheck->item(r, 0)->text().toStdString())) checks.push_back(*c);
    if (!checks.empty()) emit checkFilterRequested(checks);
  });

  province_ = MakeSection(QStringLiteral("按省份"), "Province", phoneloc::LocField::Province);
  cardType_ = MakeSection(QStringLiteral("按卡类型"), "CardType", phoneloc::LocField::RunComp);
  city_ = MakeSection(QStringLiteral("城市（前%1）").arg(kTopCities), "City", phoneloc::LocField::City);
  for (Section* s : {&province_, &cardType_, &city_}) layout->addWidget(s->box);
  layout->addStretch(1);
  setWidget(pnlStats);
  ShowStatistics({});
}

StatisticsPage::Section StatisticsPage::MakeSection(const QString& title, const char* key,
                                                    phoneloc::LocField field) {
  Section s;
  s.field = field;
  s.box = new QGroupBox(title, pnlStats);
  s.box->setObjectName(QStringLiteral("grp") + QLatin1String(key));
  auto* layout = new QHBoxLayout(s.box);
  s.chart = new QChart;
  s.chart->legend()->hide();
  s.chart->setMargins(QMargins(4, 4, 12, 4));
  s.chart->setBackgroundRoundness(0);
  s.chart->setAnimationOptions(QChart::NoAnimation);
  // The chart writes its own numbers and takes no text for them: its
  // locale groups the digits as the counts of the tables beside it do.
  s.chart->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  s.chart->setLocalizeNumbers(true);
  s.names = new QBarCategoryAxis(s.chart);
  // Names are short; a cut one ("广...") says nothing.
  s.names->setTruncateLabels(false);
  s.names->setTitleVisible(false);
  s.counts = new QValueAxis(s.chart);
  s.counts->setLabelFormat(QStringLiteral("%.0f"));
  s.counts->setTickCount(6);
  s.counts->setTitleVisible(false);
  s.chart->addAxis(s.names, Qt::AlignLeft);
  s.chart->addAxis(s.counts, Qt::AlignBottom);
  s.view = new QChartView(s.chart, s.box);
  s.view->setObjectName(QStringLiteral("cht") + QLatin1String(key));
  s.view->setRenderHint(QPainter::Antialiasing);
  s.view->setCursor(Qt::PointingHandCursor);
  s.view->setToolTip(QStringLiteral("点击条形：在结果中只显示这些号码"));
  layout->addWidget(s.view, 1);
  s.table = MakeTable(s.box, QStringLiteral("tbl") + QLatin1String(key),
                      {Utf8(phoneloc::LocationFieldCaption(field)), QStringLiteral("行数"), QStringLiteral("占比")});
  s.table->setFixedWidth(kTableWidth);
  s.table->setCursor(Qt::PointingHandCursor);
  layout->addWidget(s.table);
  return s;
}

const StatisticsPage::Section* StatisticsPage::SectionOf(phoneloc::LocField field) const {
  switch (field) {
    case phoneloc::LocField::Province: return &province_;
    case phoneloc::LocField::City: return &city_;
    case phoneloc::LocField::RunComp: return &cardType_;
    default: return nullptr;
  }
}

QBarSet* StatisticsPage::Bars(phoneloc::LocField field) const {
  const Section* s = SectionOf(field);
  return s ? s->bars : nullptr;
}

QString StatisticsPage::BarValue(phoneloc::LocField field, int bar) const {
  const Section* s = SectionOf(field);
  if (!s || bar < 0 || static_cast<std::size_t>(bar) >= s->values.size()) return {};
  return s->values[s->values.size() - 1 - static_cast<std::size_t>(bar)];
}

void StatisticsPage::ShowStatistics(phoneloc::TableStatistics stats) {
  stats_ = std::move(stats);
  FillSummary();
  FillChecks();
  Fill(province_, stats_.Provinces, stats_.Provinces.size(), stats_.Found());
  Fill(cardType_, stats_.CardTypes, stats_.CardTypes.size(), stats_.WithCardType());
  Fill(city_, stats_.Cities, kTopCities, stats_.Found());
  ApplyColors();
}

void StatisticsPage::FillSummary() {
  const std::pair<QString, std::size_t> rows[] = {
      {QStringLiteral("总行数"), stats_.Rows},
      {QStringLiteral("手机号码"), stats_.Mobile},
      {QStringLiteral("固话号码"), stats_.Landline},
      {QString::fromUtf8(phoneloc::kCardTypeOnlyCaption), stats_.CardTypeOnly},
      {QStringLiteral("未查到"), stats_.NotFound},
  };
  tblSummary->setRowCount(static_cast<int>(std::size(rows)));
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    tblSummary->setItem(r, 0, Cell(rows[r].first, false));
    tblSummary->setItem(r, 1, Cell(Count(rows[r].second), true));
    tblSummary->setItem(r, 2, Cell(Share(rows[r].second, stats_.Rows), true));
  }
}

void StatisticsPage::FillChecks() {
  // The values chosen stay chosen while the counts change.
  std::vector<phoneloc::NumberCheck> chosen;
  for (int r = 0; r < tblCheck->rowCount(); ++r)
    if (tblCheck->item(r, 0) && tblCheck->item(r, 0)->isSelected())
      if (const auto c = phoneloc::NumberCheckOf(tblCheck->item(r, 0)->text().toStdString())) chosen.push_back(*c);
  fillingChecks_ = true;
  grpCheck->setVisible(stats_.HasChecks);
  tblCheck->clearSelection();
  tblCheck->setRowCount(static_cast<int>(stats_.Checks.size()));
  for (int r = 0; r < static_cast<int>(stats_.Checks.size()); ++r) {
    const phoneloc::ValueCount& v = stats_.Checks[static_cast<std::size_t>(r)];
    tblCheck->setItem(r, 0, Cell(Utf8(v.Value), false));
    tblCheck->setItem(r, 1, Cell(Count(v.Count), true));
    tblCheck->setItem(r, 2, Cell(Share(v.Count, stats_.Rows), true));
  }
  fillingChecks_ = false;
  ShowCheckFilter(chosen);
}

void StatisticsPage::ShowCheckFilter(const std::vector<phoneloc::NumberCheck>& checks) {
  fillingChecks_ = true;
  tblCheck->clearSelection();
  for (int r = 0; r < tblCheck->rowCount(); ++r) {
    const auto c = phoneloc::NumberCheckOf(tblCheck->item(r, 0)->text().toStdString());
    if (c && std::find(checks.begin(), checks.end(), *c) != checks.end())
      tblCheck->selectionModel()->select(tblCheck->model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  fillingChecks_ = false;
}

void StatisticsPage::Fill(Section& s, const std::vector<phoneloc::ValueCount>& list, std::size_t limit,
                          std::size_t total) {
  const std::size_t n = std::min(limit, list.size());
  s.values.clear();
  s.table->setRowCount(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    s.values.push_back(Utf8(list[i].Value));
    const int r = static_cast<int>(i);
    s.table->setItem(r, 0, Cell(Caption(list[i].Value), false));
    s.table->setItem(r, 1, Cell(Count(list[i].Count), true));
    s.table->setItem(r, 2, Cell(Share(list[i].Count, total), true));
  }
  s.table->disconnect(this);
  connect(s.table, &QTableWidget::cellClicked, this, [this, field = s.field](int row, int) {
    const Section* sec = SectionOf(field);
    if (sec && row >= 0 && static_cast<std::size_t>(row) < sec->values.size())
      emit filterRequested(field, sec->values[static_cast<std::size_t>(row)]);
  });

  // A new series on the same axes.
  s.chart->removeAllSeries();
  auto* series = new QHorizontalBarSeries;
  series->setBarWidth(0.7);
  s.bars = new QBarSet(QStringLiteral("行数"));
  QStringList categories;
  std::size_t largest = 0;
  // From the bottom up: the largest on top, as in the table.
  for (std::size_t i = n; i-- > 0;) {
    *s.bars << static_cast<qreal>(list[i].Count);
    // Category names must differ; an empty value is shown as such.
    categories << Caption(list[i].Value);
    largest = std::max(largest, list[i].Count);
  }
  series->append(s.bars);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  series->setLabelsFormat(QStringLiteral("@value"));
  s.chart->addSeries(series);
  s.names->clear();
  s.names->append(categories);
  s.counts->setRange(0, NiceMax(largest));
  series->attachAxis(s.names);
  series->attachAxis(s.counts);
  connect(s.bars, &QBarSet::clicked, this, [this, field = s.field](int index) {
    const Section* sec = SectionOf(field);
    if (sec && index >= 0 && static_cast<std::size_t>(index) < sec->values.size()) emit filterRequested(field, BarValue(field, index));
  });
  const int height = std::max<int>(150, static_cast<int>(std::max<std::size_t>(n, 1)) * kBarHeight + 70);
  s.view->setMinimumHeight(height);
  s.view->setMaximumHeight(height);
  s.table->setMinimumHeight(std::min(height, 150));
  s.table->setMaximumHeight(height);
}

void StatisticsPage::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
    // The skin is applied to every widget in turn: colour once it is done.
    if (!colorsPending_) {
      colorsPending_ = true;
      QTimer::singleShot(0, this, [this] {
        colorsPending_ = false;
        ApplyColors();
      });
    }
  }
}

void StatisticsPage::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  ApplyColors();
}

void StatisticsPage::ApplyColors() {
  // The charts paint themselves: they take the colours the skin gave the
  // page's widgets.
  const QPalette pal = pnlStats->palette();
  const QColor background = pal.color(QPalette::Window);
  const QColor text = pal.color(QPalette::WindowText);
  const bool dark = background.lightness() < 128;
  const QColor bar = dark ? QColor(0x3f, 0xa2, 0xf7) : QColor(0x2b, 0x57, 0x9a);
  QColor grid = text;
  grid.setAlpha(50);
  QFont labels = font();
  for (Section* s : {&province_, &cardType_, &city_}) {
    s->view->setBackgroundBrush(background);
    s->chart->setBackgroundBrush(background);
    s->chart->setBackgroundPen(Qt::NoPen);
    s->chart->setPlotAreaBackgroundVisible(false);
    for (QAbstractAxis* axis : s->chart->axes()) {
      axis->setLabelsBrush(text);
      axis->setLabelsFont(labels);
      axis->setLinePen(QPen(grid, 1));
      axis->setGridLinePen(QPen(grid, 1));
      axis->setShadesVisible(false);
    }
    if (s->bars) {
      s->bars->setColor(bar);
      s->bars->setBorderColor(bar);
      s->bars->setLabelColor(text);
      s->bars->setLabelFont(labels);
    }
  }
}

}  // namespace phoneloc::ui
