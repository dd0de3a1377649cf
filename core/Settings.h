#pragma once
#include <string>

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
