#pragma once
#include <QFont>

// Registers the five Inter fonts of the resources once per process.
class InterFontProvider
{
public:
    QFont interFontFamily(int weight, int pointSize) const;
};

// Registers the fonts on the first call; GUI thread only.
InterFontProvider* loadInterFonts();
