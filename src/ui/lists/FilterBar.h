#pragma once
// The bar above the result grid: the active filters (a button each, which
// removes it), a text box that keeps the rows containing its text in any
// column, and a button that clears every filter. The grid's model does the
// filtering; the bar only says what to keep.
#include <QString>
#include <QWidget>
#include <vector>

#include "core/results/RowFilter.h"
#include "core/lookup/LocationTable.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace phoneloc::ui {

class ResultTableModel;

class FilterBar : public QWidget {
  Q_OBJECT
 public:
  FilterBar(ResultTableModel& model, QWidget* parent = nullptr);

  // Keeps only the rows with this value of the field (replacing a value of
  // the same field chosen before), together with the other filters.
  void FilterByLocation(phoneloc::LocField field, const QString& value);
  void RemoveLocation(phoneloc::LocField field);
  // Keeps only the rows whose number check is one of these (replacing the
  // values chosen before); an empty list removes that filter.
  void FilterByChecks(std::vector<phoneloc::NumberCheck> checks);
  // Applies the text box's text at once rather than after the pause in typing.
  void ApplyText();
  void ClearFilters();

  QLineEdit* TextBox() const { return edtFilter; }

 private:
  void Apply(phoneloc::RowFilter filter);
  void FilterChanged();

  ResultTableModel& model_;
  QLabel* lblFilter = nullptr;
  QLabel* lblNoFilter = nullptr;
  QWidget* pnlFilterItems = nullptr;
  QHBoxLayout* itemsLayout_ = nullptr;
  QLineEdit* edtFilter = nullptr;
  QPushButton* btnClearFilter = nullptr;
  QTimer* tmrFilter = nullptr;
};

}  // namespace phoneloc::ui
