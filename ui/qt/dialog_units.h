// Dialog units: positions of the dialog templates, turned into pixels from the
// metrics of the font the dialog actually uses.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The dialog font: a sans font with Cyrillic glyphs at 8 points, as close to the
// classic dialog font in its metrics as the system offers.
QFont DialogFont();

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    // Base units: the font's average character width and its character height,
    // measured the way the Windows dialog manager measures them.
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    // One x unit is a quarter of the average character width, one y unit an
    // eighth of the character height; results are rounded as Win32 MulDiv rounds them.
    int X(int units) const;
    int Y(int units) const;
    // A cell's corners in pixels: a cell ends where the next one starts.
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

// a * b / c rounded to the nearest integer, halves away from zero, as Win32 MulDiv does.
int MulDivRound(int a, int b, int c);
