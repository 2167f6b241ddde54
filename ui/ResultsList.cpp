#include "ui/ResultsList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTableWidget>
#include <algorithm>

namespace {

// Refits the columns whenever the room for them changes (the list or its viewport resized,
// a scroll bar shown or hidden).
class TResultsList final : public QTableWidget {
public:
    explicit TResultsList(QWidget* parent) : QTableWidget(6, 2, parent) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QTableWidget::resizeEvent(e);
        FitResultColumns(this);
    }
};

}  // namespace

QTableWidget* CreateResultsList(QWidget* parent) {
    auto* list = new TResultsList(parent);
    list->setObjectName(QStringLiteral("vleStats"));
    list->setHorizontalHeaderLabels({QStringLiteral(" Parameter"), QStringLiteral(" Value")});
    QHeaderView* header = list->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The value column's width is set to its content or the room left, whichever is more.
    header->setStretchLastSection(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(std::max(18, QFontMetrics(list->font()).height() + 4));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(true);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    const char* const keys[6] = {" Number", " Radius", " Distance", " Filling", " Zone Area", " Filled Area"};
    for (int i = 0; i < 6; ++i) {
        list->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(keys[i])));
        list->setItem(i, 1, new QTableWidgetItem(QString()));
    }
    FitResultColumns(list);
    return list;
}

void FitResultColumns(QTableWidget* list) {
    // Qt's own measure of each column (its items through their delegate, and its title).
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    const int key = list->columnWidth(0);
    list->setColumnWidth(1, std::max(list->columnWidth(1), list->viewport()->width() - key));
}

void ShowResultRows(QTableWidget* list, const TResultRows& rows) {
    // A value column stretched to the list's width would be cut where the list is narrow.
    list->horizontalHeader()->setStretchLastSection(false);
    for (int i = 0; i < 6; ++i) {
        QTableWidgetItem* value = list->item(i, 1);
        if (!value) list->setItem(i, 1, value = new QTableWidgetItem);
        const QString text = QString::fromStdString(rows[static_cast<std::size_t>(i)].second);
        if (value->text() != text) value->setText(text);
        value->setToolTip(text);
    }
    FitResultColumns(list);
}
