#pragma once
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDrag;
class QFontMetrics;
class QActionGroup;
class QScrollArea;
class QVBoxLayout;

// One entry of the node palette: shows its action and starts a drag whose
// only format is the entry's label.
class BurgerButton : public QLabel
{
    Q_OBJECT
public:
    BurgerButton(QAction* action, QWidget* parent);

    QAction* action() const { return m_action; }
    QString labelId() const { return m_labelId; }
    void setLabelId(const QString& id) { m_labelId = id; }
    void setIconSize(const QSize& size);
    QSize iconSize() const { return m_iconSize; }

    // The label as the entry shows it in that width: whole, on a second line
    // where one is too short, cut with "…" only past two lines.
    static QString wrappedLabel(const QString& text, const QFontMetrics& metrics, int width);
    QString shownLabel() const;

    // Runs a started drag; by default QDrag::exec with the move action.
    // Tests put a runner here that looks at the drag instead.
    static void setDragRunner(std::function<void(QDrag&)> runner);

signals:
    void rightClicked(QString labelId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect textRect() const;
    // As high as the icon, or as the two lines of a wrapped label.
    void fitHeight();

    QPointer<QAction> m_action;
    QSize m_iconSize;
    QString m_labelId;
};

// The node palette: a scrollable column of section headings and entries.
// Entries are dragged onto the graph view to add nodes.
class BurgerMenu : public QWidget
{
    Q_OBJECT
public:
    explicit BurgerMenu(QWidget* parent = nullptr);

    int menuWidth() const { return m_menuWidth; }
    QVBoxLayout* entryLayout() const { return m_entries; }
    QActionGroup* actionGroup() const { return m_group; }

public slots:
    QAction* addMenuAction(const QIcon& icon, const QString& label, const QString& tooltip = QString());
    QAction* addMenuAction(const QString& label);
    QAction* addMenuAction(QAction* action);
    void removeMenuAction(QAction* action);
    QLabel* addSection(const QString& title);
    // Removes a section label with the spacing that addSection put before it.
    void removeSection(QLabel* label);
    // The entry's tool tip, made from its description as addMenuAction does.
    void setEntryDescription(QAction* action, const QString& description);
    QLabel* addSeparatior();
    void addStretch();
    void removeStretch();
    QWidget* addCustomWidget(QWidget* widget);
    void moveWidgetBeforeStretch(QWidget* widget);
    void setMenuWidth(int width);

signals:
    void triggered(QAction* action);
    void actionRightClicked(QString nodeName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAction* addEntry(QAction* action, const QString& description);

    QActionGroup* m_group;
    int m_menuWidth = 200;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_entries;
};
