#pragma once
#include <string>

// The signed-in user. Written by the login screen on the GUI thread; cleared
// (token and all) at log-out. Workers never read it: a job takes the user
// key by value when it is asked for (JobUserScope).
struct LoginStateRecord
{
    std::string token;
    std::string user_key;
    std::string user_name;
    std::string role;
    void clear() { *this = LoginStateRecord{}; }
};

extern LoginStateRecord LoginState;

// The user key that rows written on this thread carry: inside a
// JobUserScope the key of the job that runs there, else the signed-in
// user's (on the GUI thread).
std::string rowUserKey();

// Spans a worker's job on its thread: rows the job writes carry the user
// key its job was asked with, however LoginState changes meanwhile.
class JobUserScope
{
public:
    explicit JobUserScope(std::string userKey);
    ~JobUserScope();
    JobUserScope(const JobUserScope&) = delete;
    JobUserScope& operator=(const JobUserScope&) = delete;

private:
    const std::string* m_outer;
    std::string m_userKey;
};
