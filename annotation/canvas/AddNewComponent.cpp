/*
 * Builds a page where the user names an annotation set, types state names into a table and picks
 * which of them to keep. A button click adds the typed state to the model as a checked row; a
 * change of the table's selection rewrites the check flags, so the model, not the selection, is
 * what selectedStates and allowsNext read. The handlers report through setNextButtonEnabled
 * whether the page can be left. m_addedNames shadows the model's names to keep out duplicates, so
 * the two must be filled and cleared together.
 */
#include "annotation/canvas/AddNewComponent.h"

#include "annotation/canvas/AddComponentStatesModel.h"
#include "core/Fonts.h"
#include "widgets/wxTextBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-family: Inter; font-size: 15px; font-weight: 500; "
        "border: none; }"));
    return label;
}

wxTextBox* makeBox(QWidget* parent, int width, QValidator* validator)
{
    auto* box = new wxTextBox(parent, QStringLiteral("Task Name"), QStringLiteral("white"),
                              QStringLiteral("#56585b"));
    box->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #222529; color: white; border: none; border-radius: 5px; "
        "padding: 12px; }"));
    QFont font = loadInterFonts()->interFontFamily(QFont::Normal, 10);
    font.setStyleStrategy(QFont::PreferAntialias);
    box->setFont(font);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setFixedSize(width, 48);
    // A line edit does not take ownership of its validator, so both boxes can share one that
    // belongs to the page.
    box->setValidator(validator);
    return box;
}

} // namespace

AddNewComponent::AddNewComponent(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(600, 500);

    // 1 to 50 characters, none of * ? < > | " / : % &; a backslash is fine.
    auto* validator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[^*?<>|\"/:%&]{1,50}$")), this);

    auto* layout = new QVBoxLayout(this);
    // The side margins leave 550 of the 600 pixels; the state row uses 380 for the box and 30 for
    // the gap, so 140 remain for the button.
    layout->setContentsMargins(25, 25, 25, 0);
    layout->setSpacing(0);

    m_nameBox = makeBox(this, 530, validator);
    m_stateBox = makeBox(this, 380, validator);

    m_addButton = new QPushButton(QStringLiteral("+ Add New Label"), this);
    m_addButton->setFlat(true);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: #43BD43; font-family: Inter; font-size: 15px; font-weight: 600; "
        "background: transparent; border: 2px solid transparent; }"
        "QPushButton:hover { border-bottom: 2px solid #43BD43; }"));

    auto* stateRow = new QHBoxLayout;
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->addWidget(m_stateBox);
    stateRow->addSpacing(30);
    stateRow->addWidget(m_addButton);

    m_model = new AddComponentStatesModel(this);
    m_table = new QTableView(this);
    // setModel gives the view a new selection model, so it has to come before the selectionModel()
    // connection at the end of the constructor.
    m_table->setModel(m_model);
    m_table->setIconSize(QSize(32, 32));
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_table->setFixedHeight(180);
    // In this mode a click toggles one row and leaves the others selected, which makes the rows
    // act like check boxes.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setAlternatingRowColors(false);
    m_table->setShowGrid(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalScrollBar()->setSingleStep(6);
    // Selected and focused rows get a transparent background, so the choice shows only through the
    // model's check icon.
    m_table->setStyleSheet(QStringLiteral(
        "QTableView { background: rgb(34, 37, 41); border: none; }"
        "QTableView::item:selected, QTableView::item:focus { border: none; "
        "background: transparent; }"));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 8));
    header->setStyleSheet(QStringLiteral("QHeaderView { color: grey; }"));
    header->setFixedHeight(34);
    header->hide();
    m_table->verticalHeader()->hide();

    layout->addSpacing(10);
    layout->addWidget(makeLabel(QStringLiteral("Annotation Set Name"), this));
    layout->addSpacing(10);
    layout->addWidget(m_nameBox);
    layout->addSpacing(30);
    layout->addWidget(makeLabel(QStringLiteral("Create New State"), this));
    layout->addSpacing(10);
    layout->addLayout(stateRow);
    layout->addSpacing(30);
    layout->addWidget(makeLabel(QStringLiteral("Add and Select States"), this));
    layout->addSpacing(10);
    layout->addWidget(m_table);
    layout->addStretch();

    connect(m_nameBox, &QLineEdit::textChanged, this, &AddNewComponent::onNameChanged);
    connect(m_addButton, &QPushButton::clicked, this, &AddNewComponent::onAddState);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddNewComponent::onSelectionChanged);
}

QString AddNewComponent::componentName() const
{
    return m_nameBox->text();
}

QStringList AddNewComponent::selectedStates() const
{
    return m_model->checkedStates();
}

bool AddNewComponent::allowsNext() const
{
    // Reads the model's flags, so a state that was just added counts before the user has selected
    // any row.
    return !m_nameBox->text().isEmpty() && !m_model->checkedStates().isEmpty();
}

void AddNewComponent::onNameChanged(const QString& text)
{
    const QString trimmed = text.trimmed();
    // For " Set" the nested call gets "Set", finds nothing left to trim and emits the signal, so
    // the outer call must not emit as well.
    if (trimmed != text)
        m_nameBox->setText(trimmed);  // runs this handler again with the trimmed text
    else
        emit setNextButtonEnabled(allowsNext());
}

void AddNewComponent::onAddState()
{
    // A box holding only spaces passes the validator but is empty once trimmed, so it is ignored
    // here.
    const QString name = m_stateBox->text().trimmed();
    if (name.isEmpty())
        return;
    // The comparison is exact: Nucleus and nucleus are two states, while a second Nucleus adds no
    // row and still empties the box.
    if (!m_addedNames.contains(name, Qt::CaseSensitive)) {
        m_model->addState(name);
        m_addedNames.append(name);
    }
    emit setNextButtonEnabled(!m_nameBox->text().isEmpty());
    m_stateBox->clear();
}

void AddNewComponent::onSelectionChanged()
{
    // The flags are rebuilt from the whole selection rather than from the change, so a deselected
    // row loses its mark too.
    m_model->setAllChecked(false);
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows)
        m_model->setChecked(row.row(), true);
    // Repaints by hand, because setChecked and setAllChecked emit no dataChanged.
    m_table->viewport()->update();
    emit setNextButtonEnabled(allowsNext());
}

void AddNewComponent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_stateBox->clear();
    // Clearing a box that held text also runs onNameChanged, which then reports that the page
    // cannot be left.
    m_nameBox->clear();
    m_model->clear();
    // Must go together with the model's rows, or names from the last visit would be refused as
    // duplicates.
    m_addedNames.clear();
}

} // namespace oxel_gui
