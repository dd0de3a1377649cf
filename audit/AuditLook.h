#pragma once
#include <QFont>
#include <QString>

class QHeaderView;
class QLabel;
class QValidator;
class QObject;

namespace audit {

// Inter at that size and (Qt 5 scale) weight, antialiased where possible.
QFont interFont(int pointSize, int weight);

// Admits 1 to 50 characters, none of * ? < > | " / : % & (a backslash is
// admitted): audit and data source names.
QValidator* makeNameValidator(QObject* parent);

// The header look of the pipeline table and the rule tables.
inline constexpr const char* kHeaderSheet =
    " QHeaderView::section{ color: rgb(130,130,130); font: 8pt 'Inter'; font-weight: 500; background-color: "
    "rgb(26, 29, 33); border: none;}";

// A label for outside texts (names from the runtime): never read as markup.
QLabel* plainLabel(const QString& text, QObject* parent = nullptr);

} // namespace audit
