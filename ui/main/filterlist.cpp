#include "ui/main/filterlist.h"

#include "prefs/cprefs.h"
#include "ui/main/moresettings.h"
#include "ui/main/resultwords.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

FilterList::FilterList(const Controls& controls, const std::shared_ptr<nimb::cPrefs>& prefs,
                       QObject* parent)
    : QObject(parent), c_(controls), prefs_(prefs) {}

QString FilterList::restore() {
    QString note;
    if (const std::optional<moresettings::FilterList> stored = moresettings::filterCodes()) {
        note = resultwords::filterListNote(*stored, moresettings::file().fileName());
        // Each row is made whole before it joins the list, and the view
        // lays them out once, when it is next shown: filling stays linear.
        c_.list->setUpdatesEnabled(false);
        c_.list->clear();
        for (const QString& code : stored->codes) {
            auto* item = new QListWidgetItem(code);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            c_.list->addItem(item);
        }
        c_.list->setUpdatesEnabled(true);
    }
    QAbstractItemModel* rows = c_.list->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &FilterList::store);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &FilterList::store);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &FilterList::store);
    connect(rows, &QAbstractItemModel::dataChanged, this, &FilterList::store);
    connect(rows, &QAbstractItemModel::modelReset, this, &FilterList::store);
    return note;
}

QStringList FilterList::codes() const {
    QStringList rows;
    for (int i = 0; i < c_.list->count(); ++i)
        rows << c_.list->item(i)->text();
    return rows;
}

bool FilterList::applies() const {
    return c_.apply->isChecked();
}

void FilterList::store() {
    if (const std::optional<QString> why = moresettings::storeFilterCodes(codes()))
        emit notSaved(moresettings::file().fileName(), *why);
}

void FilterList::applyToggled() {
    const bool on = c_.apply->isChecked();
    if (on) {
        c_.list->setVisible(true);
        c_.list->setEnabled(true);
        c_.list->setFocus(Qt::OtherFocusReason);
        c_.add->setVisible(true);
        c_.add->setEnabled(true);
        c_.remove->setVisible(true);
    } else {
        c_.list->setVisible(true);
        c_.list->setEnabled(false);
        c_.add->setEnabled(false);
        c_.remove->setEnabled(false);
    }
    if (prefs_)
        prefs_->applyICAOFilter = on;
    emit settingChanged();
}

// The list's own editor ends the edit: Return, Tab or moving the focus
// elsewhere keeps the typed text, Escape leaves the row empty.
void FilterList::addRow() {
    auto* item = new QListWidgetItem(QString());
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    c_.list->addItem(item);
    c_.list->setCurrentItem(item);
    c_.list->scrollToItem(item);
    c_.list->editItem(item);
}

// With no row selected afterwards "-" is disabled again, and a second click
// cannot take the next row by surprise.
void FilterList::removeSelected() {
    const QList<QListWidgetItem*> selected = c_.list->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = c_.list->row(selected.first());
    c_.list->clearSelection();
    c_.list->setCurrentItem(nullptr);
    delete c_.list->takeItem(row);
}
