#pragma once
// What the location database holds: its rows, its date, the rows per card
// type and, as a bar chart, how much of every segment 130 to 199 it covers,
// so that the segments it lacks stand out.
#include <filesystem>

#include "ui/frame/F_BaseFormStyle.h"

class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QTableWidget;

namespace phoneloc {
struct DatabaseInfo;
}

namespace phoneloc::ui {

inline constexpr char kDbInfoCaption[] = "号码库信息";

class TfrmF_DbInfo : public TfrmF_BaseFormStyle {
  Q_OBJECT
 public:
  // Reads the database at once; one that cannot be read is said so in the
  // window.
  TfrmF_DbInfo(QWidget* owner, const std::filesystem::path& appDir, const std::filesystem::path& database);

  // The bar of a segment (130 to 199): the share of its 10,000 prefixes
  // present, in percent; -1 for any other segment.
  double SegmentShare(int segment) const;
  // The bars, an empty one at either end.
  QBarSet* SegmentBars() const { return segmentBars_; }

 private:
  void Show(const phoneloc::DatabaseInfo& info);
  void ApplyColors();

  QLabel* lblDbRows = nullptr;
  QLabel* lblDbDate = nullptr;
  QLabel* lblDbMissing = nullptr;
  QTableWidget* tblDbCardTypes = nullptr;
  QChartView* chtDbSegments = nullptr;
  QChart* chart_ = nullptr;
  QBarSet* segmentBars_ = nullptr;
};

}  // namespace phoneloc::ui
