#pragma once
#include <QByteArray>
#include <QString>

// Writes of the pictures that imports store (copies, thumbnails, decoded
// image data), made with the system's own calls so that a failure keeps its
// reason. Each answers 0, or the errno of the call that failed; a failed
// write leaves no file behind. The target must not exist yet.
//
// Test seam: OXEL_TEST_DISK_ROOM=<bytes> gives these writes of the process
// that much room in all; past it they fail with ENOSPC, as on a full disk,
// and so does making a folder once the room is used up. Without the variable
// (as in every real run) nothing is counted.
int writeNewFile(const QString& path, const QByteArray& bytes);
int copyToNewFile(const QString& source, const QString& target);
int makeNewFolder(const QString& path);

// ENOSPC or EDQUOT: no room left on the disk (or in the user's share of it),
// for data or for new files.
bool isDiskFullError(int error);
