#pragma once
#include <QString>
#include <string>

// Guards for names and paths that come from outside (dataset files, archives,
// server records, user input) before they touch the file system.

// True when the name can be used as one file-name component as it stands:
// not empty, not "." or "..", and free of "/", "\" and NUL.
bool isSafeFileNameComponent(const QString& name);
bool isSafeFileNameComponent(const std::string& name);

// Longest file-name component, in bytes, that common file systems take.
inline constexpr int kMaxFileNameBytes = 255;

// The name cut to at most maxBytes bytes of UTF-8, never inside a character.
QString truncatedToUtf8Bytes(const QString& name, int maxBytes);

// A component at most maxBytes bytes long in UTF-8, with beforeExtension
// inserted before the extension (the last "." part): a longer name loses the
// end of its stem and keeps its extension when that is short. Names cut this
// way may meet; callers keep them unique where it matters.
QString shortenedFileNameComponent(const QString& name, int maxBytes = kMaxFileNameBytes,
                                   const QString& beforeExtension = QString());

// The file name of the thumbnail kept beside a picture of this name in the
// picture's folder: "th_" and the name, shortened to fit one component, and
// never the picture's own name (which a shortened "th_th_..." would give).
QString thumbnailFileName(const QString& imageName);
std::string thumbnailFileName(const std::string& imageName);

// True when path, once made absolute and canonical as far as it exists,
// lies strictly inside folder (also made canonical). The folder itself does
// not count as inside. Symbolic links are resolved, so a link that leaves the
// folder is outside.
bool pathLiesInside(const QString& path, const QString& folder);

// The working folder's "sessions" folder, absolute.
QString sessionsRootFolder();

// pathLiesInside(path, sessionsRootFolder()).
bool pathLiesUnderSessions(const QString& path);
bool pathLiesUnderSessions(const std::string& path);
