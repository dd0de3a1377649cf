#pragma once
#include <string>

// The session the user activated last: new imagesets of imports go into it.
// Empty key before any activation. Safe to read and set from any thread.
struct ActiveSession
{
    std::string key;
    std::string name;
};

ActiveSession activeSession();
std::string activeSessionKey();
void setActiveSession(const std::string& key, const std::string& name);
void clearActiveSession();
