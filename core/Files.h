#pragma once
#include <QString>
#include <string>

// True when a file or folder exists at the path.
bool fileExists(const QString& path);
bool fileExists(const std::string& path);
bool fileExists(const char* path);

// Creates one folder (its parent must exist). Answers false when the folder
// already exists or could not be created, true when it was created now.
bool makeDirectory(const QString& path);
bool makeDirectory(const std::string& path);
bool makeDirectory(const char* path);
