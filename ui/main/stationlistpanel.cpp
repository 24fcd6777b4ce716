#include "ui/main/stationlistpanel.h"

#include "state/clock.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/stationlistview.h"
#include "xplane/metarstate.h"

#include <QComboBox>
#include <QListView>

namespace {

// To the next whole minute of the clock, and a little past it.
std::chrono::milliseconds untilNextMinute() {
    const qint64 ms = nimbclock::now().toMSecsSinceEpoch();
    return std::chrono::milliseconds(60000 - ((ms % 60000) + 60000) % 60000 + 50);
}

} // namespace

StationListPanel::StationListPanel(const Controls& controls,
                                   std::function<std::string()> metarFolder, QObject* parent)
    : QObject(parent), c_(controls), metarFolder_(std::move(metarFolder)) {
    c_.list->setItemDelegate(new StationRowDelegate(c_.model, c_.list));

    using Order = StationListModel::Order;
    const std::pair<const char*, Order> orders[] = {{"file order", Order::File},
                                                    {"station", Order::Station},
                                                    {"newest first", Order::Age},
                                                    {"LIFR first", Order::Category}};
    for (const auto& [text, order] : orders)
        c_.sort->addItem(QString::fromLatin1(text), int(order));
    c_.sort->setCurrentIndex(0);
    connect(c_.sort, &QComboBox::activated, this, &StationListPanel::sortChosen);

    looks_.setObjectName(QStringLiteral("timer_xplaneStatus"));
    looks_.setInterval(3000);
    connect(&looks_, &QTimer::timeout, this, &StationListPanel::lookNow);
    looks_.start();
    // A rebuild follows a run, which may have written METAR.rwx anew.
    connect(c_.model, &QAbstractItemModel::modelReset, this, &StationListPanel::lookNow);

    minutes_.setObjectName(QStringLiteral("timer_stationAges"));
    minutes_.setSingleShot(true);
    connect(&minutes_, &QTimer::timeout, this, &StationListPanel::minutePassed);
    minutes_.start(untilNextMinute());
    lookNow();
}

StationListPanel::~StationListPanel() = default;

void StationListPanel::setLookInterval(std::chrono::milliseconds every) {
    looks_.start(every);
}

void StationListPanel::lookNow() {
    if (!watch_.look(metarFolder_(), nimbclock::now().toSecsSinceEpoch()))
        return;
    const ListStatus& status = *watch_.status();
    c_.model->setXPlane(watch_.status());
    c_.legend->setXPlaneShown(status.shown);
    // A status left by an X-Plane that has ended: the legend says so where
    // it names the match marks, which no row shows then.
    QString note, tip;
    if (status.notLooking) {
        note = QString::fromUtf8(nimb::xplane::kXPlaneNotRunning.data(),
                                 qsizetype(nimb::xplane::kXPlaneNotRunning.size()));
        tip = QString::fromStdString(status.why);
        tip[0] = tip[0].toUpper();
        tip += QLatin1Char('.');
    }
    c_.legend->setXPlaneNote(note, tip);
}

void StationListPanel::sortChosen() {
    c_.model->setOrder(StationListModel::Order(c_.sort->currentData().toInt()));
    if (const QModelIndex current = c_.list->currentIndex(); current.isValid())
        c_.list->scrollTo(current);
}

// The ages are worked out when a row is painted: a repaint is all it takes.
void StationListPanel::minutePassed() {
    c_.list->viewport()->update();
    minutes_.start(untilNextMinute());
}
