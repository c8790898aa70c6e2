#include "ui/lists/FilterBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ui/lists/ResultTableModel.h"
#include "core/results/RowFilter.h"

namespace phoneloc::ui {
namespace {
QString Utf8(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }
const char* FieldKey(phoneloc::LocField f) {
  switch (f) {
    case phoneloc::LocField::Province: return "Province";
    case phoneloc::LocField::City: return "City";
    case phoneloc::LocField::AreaCode: return "AreaCode";
    case phoneloc::LocField::PostCode: return "PostCode";
    case phoneloc::LocField::RunComp: return "CardType";
  }
  return "";
}
}  // namespace

FilterBar::FilterBar(ResultTableModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("pnlFilter"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  lblFilter = new QLabel(QStringLiteral("筛选："), this);
  lblFilter->setObjectName(QStringLiteral("lblFilter"));
  layout->addWidget(lblFilter);
  lblNoFilter = new QLabel(QStringLiteral("（无，点击“统计”页中的省份、城市或卡类型可筛选）"), this);
  lblNoFilter->setObjectName(QStringLiteral("lblNoFilter"));
  lblNoFilter->setEnabled(false);
  layout->addWidget(lblNoFilter);
  pnlFilterItems = new QWidget(this);
  pnlFilterItems->setObjectName(QStringLiteral("pnlFilterItems"));
  itemsLayout_ = new QHBoxLayout(pnlFilterItems);
  itemsLayout_->setContentsMargins(0, 0, 0, 0);
  itemsLayout_->setSpacing(4);
  layout->addWidget(pnlFilterItems);
  layout->addStretch(1);

  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  edtFilter->setPlaceholderText(QStringLiteral("查找：显示任一列含此文字的行"));
  // The hint would otherwise keep its dark colour when the box is disabled.
  QPalette hintColours = edtFilter->palette();
  hintColours.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                       hintColours.color(QPalette::Disabled, QPalette::Text));
  edtFilter->setPalette(hintColours);
  edtFilter->setClearButtonEnabled(true);
  edtFilter->setMinimumWidth(240);
  layout->addWidget(edtFilter);
  btnClearFilter = new QPushButton(QStringLiteral("清除筛选"), this);
  btnClearFilter->setObjectName(QStringLiteral("btnClearFilter"));
  btnClearFilter->setToolTip(QStringLiteral("清除全部筛选，显示所有行"));
  layout->addWidget(btnClearFilter);

  // Typing filters after a short pause; Enter at once.
  tmrFilter = new QTimer(this);
  tmrFilter->setObjectName(QStringLiteral("tmrFilter"));
  tmrFilter->setSingleShot(true);
  tmrFilter->setInterval(300);
  connect(tmrFilter, &QTimer::timeout, this, &FilterBar::ApplyText);
  connect(edtFilter, &QLineEdit::textEdited, tmrFilter, qOverload<>(&QTimer::start));
  connect(edtFilter, &QLineEdit::returnPressed, this, &FilterBar::ApplyText);
  // The clear button of the box empties it without an edit signal.
  connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty() && !model_.Filter().Text().empty()) ApplyText();
  });
  connect(btnClearFilter, &QPushButton::clicked, this, &FilterBar::ClearFilters);
  connect(&model_, &ResultTableModel::filterChanged, this, &FilterBar::FilterChanged);
  FilterChanged();
}

void FilterBar::Apply(phoneloc::RowFilter filter) {
  // What was typed counts too, even when the pause has not passed yet.
  tmrFilter->stop();
  filter.SetText(edtFilter->text().toStdString());
  model_.SetFilter(filter);
}

void FilterBar::FilterByLocation(phoneloc::LocField field, const QString& value) {
  phoneloc::RowFilter f = model_.Filter();
  f.SetLocation(field, value.toStdString());
  Apply(std::move(f));
}

void FilterBar::RemoveLocation(phoneloc::LocField field) {
  phoneloc::RowFilter f = model_.Filter();
  f.RemoveLocation(field);
  Apply(std::move(f));
}

void FilterBar::FilterByChecks(std::vector<phoneloc::NumberCheck> checks) {
  phoneloc::RowFilter f = model_.Filter();
  f.SetChecks(std::move(checks));
  Apply(std::move(f));
}

void FilterBar::ApplyText() {
  const std::string text = edtFilter->text().toStdString();
  phoneloc::RowFilter f = model_.Filter();
  f.SetText(text);
  tmrFilter->stop();
  if (f.Text() == model_.Filter().Text()) return;
  model_.SetFilter(f);
}

void FilterBar::ClearFilters() {
  tmrFilter->stop();
  {
    QSignalBlocker block(edtFilter);
    edtFilter->clear();
  }
  if (model_.IsFiltered()) model_.SetFilter(phoneloc::RowFilter{});
}

void FilterBar::FilterChanged() {
  const phoneloc::RowFilter& f = model_.Filter();
  if (!f.IsActive()) {
    // Cleared from elsewhere (a new table): the box follows.
    tmrFilter->stop();
    QSignalBlocker block(edtFilter);
    if (!edtFilter->text().isEmpty()) edtFilter->clear();
  }
  while (QLayoutItem* item = itemsLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The button clicked may be among them: gone from sight now, freed later.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const phoneloc::LocationMatch& m : f.Locations()) {
    auto* b = new QToolButton(pnlFilterItems);
    b->setObjectName(QStringLiteral("btnFilter") + QLatin1String(FieldKey(m.Field)));
    const QString value = m.Value.empty() ? QStringLiteral("（空）") : Utf8(m.Value);
    b->setText(Utf8(phoneloc::LocationFieldCaption(m.Field)) + QStringLiteral("：") + value + QStringLiteral("  ✕"));
    b->setToolTip(QStringLiteral("取消此筛选"));
    b->setProperty("filterItem", true);
    const phoneloc::LocField field = m.Field;
    connect(b, &QToolButton::clicked, this, [this, field] { RemoveLocation(field); });
    itemsLayout_->addWidget(b);
  }
  if (!f.Checks().empty()) {
    auto* b = new QToolButton(pnlFilterItems);
    b->setObjectName(QStringLiteral("btnFilterCheck"));
    QStringList values;
    for (phoneloc::NumberCheck c : f.Checks()) values << Utf8(phoneloc::NumberCheckCaption(c));
    b->setText(QStringLiteral("号码检查：") + values.join(QStringLiteral("、")) + QStringLiteral("  ✕"));
    b->setToolTip(QStringLiteral("取消此筛选"));
    b->setProperty("filterItem", true);
    connect(b, &QToolButton::clicked, this, [this] { FilterByChecks({}); });
    itemsLayout_->addWidget(b);
  }
  lblNoFilter->setVisible(f.Locations().empty() && f.Checks().empty());
}

}  // namespace phoneloc::ui
