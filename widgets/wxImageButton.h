#pragma once
#include <QIcon>
#include <QSize>
#include <QString>
#include <QToolButton>
#include <memory>

namespace oxel_gui {

// A button showing one of three images: normal, hover (from the first mouse
// movement over it) and disabled. An empty path leaves that image absent.
class wxImageButton : public QToolButton
{
    Q_OBJECT
public:
    wxImageButton(const QSize& buttonSize, const QString& normalPath, const QString& hoverPath,
                  const QString& disabledPath, const QSize& iconSize);

    // Replaces the three images; the shown icon stays until the next event.
    void setIcons(const QString& normalPath, const QString& hoverPath, const QString& disabledPath);
    // Normal image when enabled, disabled image otherwise.
    void refreshIcon();

    const QIcon* normalIcon() const { return m_normal.get(); }
    const QIcon* hoverIcon() const { return m_hover.get(); }
    const QIcon* disabledIcon() const { return m_disabled.get(); }

protected:
    bool event(QEvent* event) override;

private:
    void showIcon(const QIcon* icon);

    std::unique_ptr<QIcon> m_normal;
    std::unique_ptr<QIcon> m_hover;
    std::unique_ptr<QIcon> m_disabled;
};

} // namespace oxel_gui
