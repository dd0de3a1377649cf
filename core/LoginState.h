#pragma once
#include <string>

// The signed-in user. Written by the login screen on the GUI thread; cleared
// (token and all) at log-out.
struct LoginStateRecord
{
    std::string token;
    std::string user_key;
    std::string user_name;
    std::string role;
    void clear() { *this = LoginStateRecord{}; }
};

extern LoginStateRecord LoginState;
