#pragma once
#include <QObject>
#include <QStringList>

#include <functional>

namespace oxel_train_gui {

// The states of a new annotation set in the order they are created:
// duplicates dropped, sorted without regard to case (equal names keep the
// order they were given in).
QStringList sortedNewStateNames(QStringList names);

// Hands a lock(bool) signal found at run time (a page from another library)
// to a function.
class LockRelay : public QObject
{
    Q_OBJECT
public:
    LockRelay(QObject* parent, std::function<void(bool)> onLockChanged);

public slots:
    void onLock(bool lock);

private:
    std::function<void(bool)> m_onLockChanged;
};

} // namespace oxel_train_gui
