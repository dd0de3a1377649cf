#pragma once
#include <QSet>
#include <QString>

#include "core/SafePaths.h"

// File and folder names made from names users gave: the file system takes
// at most 255 bytes a component, so longer ones are shortened.
namespace ImportExport {

inline constexpr int kFileNameComponentBytes = kMaxFileNameBytes;

// The name in at most maxBytes of UTF-8; a short extension (from the last
// dot) stays when it leaves room for the rest.
QString fitFileName(const QString& name, int maxBytes = kFileNameComponentBytes);

// fitFileName, made unique among taken by "_2", "_3", ... before the
// extension, still within maxBytes; the answer is added to taken.
QString claimFittingName(QSet<QString>& taken, const QString& name, int maxBytes = kFileNameComponentBytes);

} // namespace ImportExport
