#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Rows of the login screen: the remembered server URLs (`server_urls`) and
// the remembered login (`login_info`). Values are always bound; database
// errors are printed to the console and the functions carry on.

// The URLs, most recently used first (ties: the newer row first). On an
// error, the URLs read before it.
std::vector<std::string> selectServerUrls();
// Inserts the URL unless it is there, then stamps it as used now.
void touchServerUrl(const std::string& url);
// Deletes the row of exactly this URL text.
void deleteServerUrl(const std::string& url);

// Runs a counting query; the first column of its last row, 0 after an error.
int selectCount(const std::string& sql);

// The key the remembered password is enciphered with: OXEL_LOGIN_CIPHER_KEY
// (decimal or 0x-hex) when set, otherwise the credential cipher key of the
// settings fields, so rows stored under that key stay readable.
std::uint64_t rememberedLoginKey();

struct LoginInfo
{
    int id = 0;
    std::string username;
    std::string password; // deciphered; empty when it cannot be deciphered
};

bool countLoginInfo();
// The first row; with no row both texts are empty.
LoginInfo selectLoginInfo();
// Enciphers the password and updates every row, or inserts the first one.
// Answers the runner's result (rows changed, or the new row id).
std::int64_t saveLoginInfo(const std::string& username, const std::string& password);
void deleteLoginInfo();
