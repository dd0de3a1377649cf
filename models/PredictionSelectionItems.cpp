/*
 * Builds the list rows from which a model or an imageset is chosen. Each constructor copies what
 * it needs into members and lays out its widgets once; nothing here refreshes a row later, so
 * changed data needs a new row. The model row's buttons do no work themselves but emit signals
 * with the model's name. The imageset row counts its images in storage and shows an alert when
 * there are none.
 */
#include "models/PredictionSelectionItems.h"

#include "core/Fonts.h"
#include "storage/ImageRows.h"
#include "storage/RowAccess.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxWizardList.h"
#include "widgets/wxImage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

// The colour is stored as a dynamic property, which does not tint the text by itself: a style
// sheet rule has to select on it.
QLabel* colouredLabel(const QString& text, const char* colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("color", QString::fromLatin1(colour));
    return label;
}

wxTextButton* rowButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new wxTextButton(parent, QString(), Qt::Alignment(2), QStringLiteral("rgb(5,118,185)"));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    button->setFixedSize(25, 25);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

// The strings are moved into the members, so the body must read m_name and m_modelType, as the
// parameters no longer hold their text. The date is not kept; it lives on only as the text of its
// label.
PredictionModelSelectionItem::PredictionModelSelectionItem(std::string key, std::string name, std::string model_type,
                                                           std::string model_arch, int res_x, int res_y,
                                                           std::string date, bool tile_use,
                                                           std::vector<std::string> state_names,
                                                           bool is_retrainable, QWidget* parent)
    : wxWidgetListItem(parent),
      m_key(std::move(key)),
      m_name(std::move(name)),
      m_modelType(std::move(model_type)),
      m_modelArch(std::move(model_arch)),
      m_resX(res_x),
      m_resY(res_y),
      m_tileUse(tile_use),
      m_isRetrainable(is_retrainable),
      m_stateNames(std::move(state_names))
{
    InterFontProvider* fonts = loadInterFonts();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(12);
    layout->addWidget(new wxImage(this, *IconRegistry::instance()->monitorPixmap(), 48, 48));

    auto* block = new QVBoxLayout();
    block->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = colouredLabel(QString::fromStdString(m_name), "white", this);
    nameLabel->setFont(fonts->interFontFamily(QFont::Normal, 11));
    m_dateLabel = colouredLabel(dateText(date), "gray", this);
    m_dateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(nameLabel);
    top->addWidget(m_dateLabel);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    // Shows the model type just as it is stored, without a friendlier wording.
    m_typeLabel = colouredLabel(QString::fromStdString(m_modelType), "white", this);
    m_typeLabel->setFont(fonts->interFontFamily(QFont::Normal, 11));
    m_exportButton = rowButton(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg"),
                               QStringLiteral("Export Model"), this);
    m_deleteButton = rowButton(QStringLiteral(":/Main/Assets/Icons/Main/trash_white.svg"),
                               QStringLiteral("Delete Model"), this);
    bottom->addWidget(m_typeLabel);
    bottom->addWidget(m_exportButton);
    bottom->addWidget(m_deleteButton);

    // The stretches above and below keep the two lines together in the middle of the fixed height.
    block->addStretch();
    block->addLayout(top);
    block->addLayout(bottom);
    block->addStretch();
    layout->addLayout(block);
    layout->addSpacing(34);

    // The signal carries the name, not m_key, so whoever receives it has to find the model by
    // name.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { emit downloadModel(m_name); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { emit deleteItem(m_name); });

    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

QString PredictionModelSelectionItem::dateText(const std::string& date)
{
    // Text that is not an ISO date yields an empty label instead of an error.
    const QDateTime when = QDateTime::fromString(QString::fromStdString(date), Qt::ISODateWithMs);
    if (!when.isValid())
        return QString();
    // The locale is fixed so that month names stay English whatever the system's language; 5 March
    // is shown as "Mar 5," followed by the year.
    return QLocale(QStringLiteral("en_US")).toString(when, QStringLiteral("MMM d,yyyy"));
}

PredictionImagesetSelectionItem::PredictionImagesetSelectionItem(ImagesetRecord imageset, QWidget* parent)
    : wxWidgetListItem(parent), m_key(imageset.key), m_name(imageset.name)
{
    // The rows are read only to be counted, once per row item, so the number shown is that of the
    // moment of creation.
    const size_t count = rowaccess::owned(selectImagesOfImageset(imageset.id)).size();
    m_hasNoImages = count == 0;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_countLabel = addFolderRowHead(layout, this, QString::fromStdString(m_name), QString::number(count)).detail;
    layout->addStretch();
    // The alert follows the stretch and so sits at the right edge, with 30 pixels kept free beside
    // it.
    if (m_hasNoImages) {
        layout->addWidget(makeRowAlert(this));
        layout->addSpacing(30);
    }
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace oxel_gui
