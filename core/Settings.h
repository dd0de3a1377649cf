#pragma once
#include <memory>
#include <string>

#include <QByteArray>

// The program's configuration, as stored in settings.json.
struct AppSettings
{
    std::string base_url;
    int base_port = 0;
    std::string proxy_url;
    int proxy_port = 0;
    int mbroker_port = 0;
    std::string sftp_target_path;
    std::string sftp_username;
    std::string sftp_password;
    std::string audit_url;
    int audit_port = 0;
    bool is_demo_mode_on = false;
    bool is_verbose_mode_on = false;
    int audit_pipeline_move_port = 0;
    int disk_guard_port = 0;
};

// The process-wide settings: filled at start-up, read everywhere, written on
// the GUI thread only.
extern AppSettings g_settings;

inline constexpr const char* kSettingsFile = "settings.json";
inline constexpr int kDefaultDiskGuardPort = 4012;

// Makes settings.json owner-only when it exists: a file left by an earlier
// build may be readable by others. False when it exists and stays open.
bool restrictSettingsFile();

// The record a new settings.json receives. The SFTP user and password come
// from OXEL_SFTP_USER / OXEL_SFTP_PASSWORD when set (see README).
AppSettings defaultAppSettings();

// Reads settings.json of the working folder (written with the defaults first
// when missing). Answers nothing when the file is empty or unreadable. A
// missing "disk_guard_port" reads 4012 and is written back, unless the file
// is not a JSON object (such a file is never rewritten).
std::unique_ptr<AppSettings> readSettings();

// True when settings.json exists but does not read as a JSON object (empty,
// unreadable or damaged). Such a file is left for the user to mend or remove.
bool settingsFileIsDamaged();

// Writes all fourteen keys (SFTP fields enciphered). Atomic and owner-only;
// answers false on any failure, leaving the old file as it was. A damaged
// settings.json is never replaced (answers false).
bool writeSettings(AppSettings settings);

// Writes a new settings.json with the defaults.
bool writeDefaultSettings();

// The bytes of settings.json; empty when it cannot be opened.
QByteArray readSettingsFile();

// Replaces settings.json with the bytes, atomically, owner-only.
bool writeSettingsFile(const QByteArray& bytes);

// Writes the inspection runtime's address and port into settings.json; every
// other byte of the file, the enciphered SFTP fields among them, stays as it
// was read. False, with nothing written, when the file cannot be read.
bool storeRuntimeAddress(const std::string& host, int port);
