#pragma once
// The statistics page: how many rows were found as mobile or fixed-line
// numbers, by their segment's card type alone, or not at all, and the rows
// per province, per card type and of
// the 20 largest cities, each as a horizontal bar chart beside a table of
// counts and shares. A click on a bar or a table row asks for the grid to
// be filtered to those rows. Colours follow the skin.
#include <QScrollArea>
#include <QString>
#include <vector>

#include "core/lookup/NumberCheck.h"

#include "core/results/Statistics.h"

class QBarCategoryAxis;
class QBarSet;
class QValueAxis;
class QChart;
class QChartView;
class QGroupBox;
class QLabel;
class QTableWidget;

namespace phoneloc::ui {

class StatisticsPage : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr std::size_t kTopCities = 20;

  explicit StatisticsPage(QWidget* parent = nullptr);

  void ShowStatistics(phoneloc::TableStatistics stats);
  const phoneloc::TableStatistics& Shown() const { return stats_; }

  // The bar set of a field's chart (Province, City, RunComp); its bars are
  // the values from the bottom up, so the largest is on top.
  QBarSet* Bars(phoneloc::LocField field) const;
  // The value a bar stands for.
  QString BarValue(phoneloc::LocField field, int bar) const;

  // The table of the number check's values ("手机" first); hidden when the
  // result has no check column.
  QTableWidget* CheckTable() const { return tblCheck; }
  // Selects the rows of these values without asking for a filter: the
  // table follows the grid's filter when it is changed elsewhere.
  void ShowCheckFilter(const std::vector<phoneloc::NumberCheck>& checks);

 signals:
  void filterRequested(phoneloc::LocField field, const QString& value);
  // The check values of the rows selected in the check table: a click
  // selects one, Ctrl and Shift add more ("手机" and "固话").
  void checkFilterRequested(const std::vector<phoneloc::NumberCheck>& checks);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Section {
    phoneloc::LocField field = phoneloc::LocField::Province;
    QGroupBox* box = nullptr;
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    QBarSet* bars = nullptr;
    QBarCategoryAxis* names = nullptr;
    QValueAxis* counts = nullptr;
    QTableWidget* table = nullptr;
    std::vector<QString> values;  // largest first, as in the table
  };

  Section MakeSection(const QString& title, const char* key, phoneloc::LocField field);
  void Fill(Section& s, const std::vector<phoneloc::ValueCount>& list, std::size_t limit, std::size_t total);
  void FillSummary();
  void ApplyColors();
  const Section* SectionOf(phoneloc::LocField field) const;

  phoneloc::TableStatistics stats_;
  QWidget* pnlStats = nullptr;
  QLabel* lblStatsHint = nullptr;
  QTableWidget* tblSummary = nullptr;
  QGroupBox* grpCheck = nullptr;
  QTableWidget* tblCheck = nullptr;
  void FillChecks();
  Section province_, cardType_, city_;
  bool colorsPending_ = false;
  bool fillingChecks_ = false;
};

}  // namespace phoneloc::ui
