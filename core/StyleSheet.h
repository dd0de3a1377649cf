#pragma once
#include <QObject>
#include <QString>

// The application's style sheet from the resources, or "" when missing.
QString loadStyleSheet();

namespace kvxui {

// Style-layer singleton, created once at start-up.
class Implementation : public QObject
{
    Q_OBJECT
public:
    static Implementation* instance();

private:
    Implementation() = default;
    QString m_text1;
    QString m_text2;
    QString m_text3;
    QString m_text4;
    int m_value = 0;
};

} // namespace kvxui
