#include "ui/widgets/logostrip.h"

#include "resources/pictures.h"
#include "seams/seams.h"
#include "settings/settings.h"
#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QUrl>
#include <QWidget>

namespace logostrip {

Area areaAt(int x, int y, int contentWidth) {
    if (y <= 0 || y >= stripHeight)
        return Area::Outside;
    if (x > 0 && x < firstLogoRight)
        return Area::FirstPage;
    if (x > firstLogoRight && x < contentWidth)
        return Area::SecondPage;
    return Area::Outside;
}

bool openPageOf(Area area) {
    switch (area) {
    case Area::FirstPage:
        seams::openUrl(QUrl(QString::fromLatin1(settings::makerPage1)));
        return true;
    case Area::SecondPage:
        seams::openUrl(QUrl(QString::fromLatin1(settings::makerPage2)));
        return true;
    case Area::Outside:
        break;
    }
    return false;
}

void openDonationPage() {
    seams::openUrl(QUrl(QString::fromLatin1(settings::donationPage)));
}

QString clickHint() {
    return QStringLiteral("[ click logos to visit the webpages\u00A0]");
}

QString versionLine() {
    return QStringLiteral("Version %1, released 18 December 2026")
        .arg(QLatin1String(settings::versionText));
}

namespace {
QFont pixelFont(int pixelSize) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}
} // namespace

QLabel* addText(QWidget* window, const char* name, QRect geometry, int pixelSize,
                const QString& text) {
    auto* label = new QLabel(window);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(pixelFont(pixelSize));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    label->setGeometry(geometry);
    return label;
}

QLabel* addClickHint(QWidget* window, QRect geometry) {
    QLabel* label = addText(window, "StaticText3", geometry, 10, clickHint());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xA8, 0xA8, 0xA8));
    label->setPalette(palette);
    return label;
}

QLabel* addVersionLine(QWidget* window, QRect geometry) {
    QLabel* label = addText(window, "StaticText4", geometry, 10, versionLine());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

Canvas* addStrip(QWidget* window, QRect geometry) {
    auto* canvas = new Canvas(window);
    canvas->setObjectName(QStringLiteral("Canvas1"));
    canvas->setBackdrop(pictures::about());
    canvas->setGeometry(geometry);
    canvas->setHandlesMouse(true);
    return canvas;
}

BevelButton* addDonateButton(QWidget* window, QRect geometry) {
    auto* button = new BevelButton(window);
    button->setObjectName(QStringLiteral("BevelButton1"));
    button->setText(QStringLiteral("Donate $5"));
    button->setGeometry(geometry);
    return button;
}

void setUpWindow(QWidget* window, const char* name, const QString& title, QSize contentSize) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    window->setMinimumSize(64, 64);
    window->setMaximumSize(32000, 32000);
    window->resize(contentSize);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

} // namespace logostrip
