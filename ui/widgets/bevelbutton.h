// A small square push button with a text caption and the settings of a bevel
// button kept as properties.
#pragma once

#include <QPushButton>

class BevelButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int CaptionAlign MEMBER CaptionAlign)
    Q_PROPERTY(int CaptionPlacement MEMBER CaptionPlacement)
    Q_PROPERTY(int CaptionDelta MEMBER CaptionDelta)
    Q_PROPERTY(int IconAlign MEMBER IconAlign)
    Q_PROPERTY(int IconDX MEMBER IconDX)
    Q_PROPERTY(int IconDY MEMBER IconDY)
    Q_PROPERTY(int Value MEMBER Value)
    Q_PROPERTY(int MenuValue MEMBER MenuValue)
    Q_PROPERTY(QString TextFont MEMBER TextFont)
  public:
    explicit BevelButton(QWidget* parent = nullptr);

    int CaptionAlign = 3;
    int CaptionPlacement = 1;
    int CaptionDelta = 0;
    int IconAlign = 0;
    int IconDX = 0;
    int IconDY = 0;
    int Value = 0;
    int MenuValue = 0;
    QString TextFont = QStringLiteral("System");
};
