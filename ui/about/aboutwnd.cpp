#include "ui/about/aboutwnd.h"

#include "ui/widgets/bevelbutton.h"
#include "ui/widgets/canvas.h"
#include "ui/widgets/logostrip.h"

#include <QLabel>
#include <QMouseEvent>

namespace {
const QString blurb = QStringLiteral(
    "Nimbulator is your real-weather assistant: it brings the latest METAR reports of "
    "the world's airports to X-Plane.\n"
    "\u00A9 2026 the Nimbulator authors, who wrote it and drew its pictures.");

const QString notice = QStringLiteral(
    "Nimbulator is freeware and is provided as is. The Nimbulator authors take no "
    "responsibility for anything you do or experience with it: you use it at your own "
    "risk, and support is not guaranteed. Redistribution requires the written consent "
    "of the Nimbulator authors. If you find Nimbulator useful, please consider a "
    "donation.\n");
} // namespace

aboutWnd::aboutWnd() {
    logostrip::setUpWindow(this, "aboutWnd", QStringLiteral("About Nimbulator"), QSize(535, 423));

    StaticText1 = logostrip::addText(this, "StaticText1", QRect(52, 217, 432, 56), 12, blurb);
    Canvas1 = logostrip::addStrip(this, QRect(0, -1, 538, 185));
    connect(Canvas1, &Canvas::MouseDown, this, &aboutWnd::Canvas1_MouseDown);
    connect(Canvas1, &Canvas::MouseUp, this, &aboutWnd::Canvas1_MouseUp);
    BevelButton1 = logostrip::addDonateButton(this, QRect(212, 374, 113, 22));
    connect(BevelButton1, &QPushButton::clicked, this, &aboutWnd::BevelButton1_Action);
    StaticText2 = logostrip::addText(this, "StaticText2", QRect(52, 273, 431, 67), 10, notice);
    StaticText3 = logostrip::addClickHint(this, QRect(103, 185, 329, 18));
    StaticText4 = logostrip::addVersionLine(this, QRect(53, 347, 431, 17));
}

aboutWnd::~aboutWnd() = default;

// The press is taken so that the release comes to the strip.
void aboutWnd::Canvas1_MouseDown(int, int) {}

void aboutWnd::Canvas1_MouseUp(int x, int y) {
    if (!logostrip::openPageOf(logostrip::areaAt(x, y, width())))
        close();
}

void aboutWnd::BevelButton1_Action() {
    logostrip::openDonationPage();
}

void aboutWnd::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void aboutWnd::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    close();
}
