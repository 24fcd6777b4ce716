// Pieces shared by the about and goodbye windows: their texts, the controls
// they both create and the click areas of the logo strip.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;
class Canvas;
class BevelButton;

namespace logostrip {

// The strip is 185 pixels high; the makers' logo takes x below 170.
inline constexpr int stripHeight = 185;
inline constexpr int firstLogoRight = 170;

enum class Area { FirstPage, SecondPage, Outside };

// Which part of the strip a release at (x, y), relative to the strip, hits
// in a window whose content is contentWidth wide. All bounds are strict.
Area areaAt(int x, int y, int contentWidth);

// Opens the web page of the area; returns false for Outside.
bool openPageOf(Area area);
void openDonationPage();

QString clickHint();
QString versionLine();

// A word-wrapped static text, top-left aligned, in the default family at
// the given pixel size.
QLabel* addText(QWidget* window, const char* name, QRect geometry, int pixelSize,
                const QString& text);
// The grey, centred click hint.
QLabel* addClickHint(QWidget* window, QRect geometry);
// The centred version line.
QLabel* addVersionLine(QWidget* window, QRect geometry);
Canvas* addStrip(QWidget* window, QRect geometry);
BevelButton* addDonateButton(QWidget* window, QRect geometry);
// Title, content size, size limits and white background.
void setUpWindow(QWidget* window, const char* name, const QString& title, QSize contentSize);

} // namespace logostrip
