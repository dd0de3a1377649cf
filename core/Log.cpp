/*
 * Builds timestamped lines and writes them to standard output or appends them to a log file. Each
 * append opens and closes the file by itself, so no handle or lock is held between calls and a
 * deleted log is simply made again. verboseLog looks at the setting on every call, so switching it
 * takes effect with the next line.
 */
#include "core/Log.h"
#include "core/Settings.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string currentTimestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct; localtime would share one buffer between the
    // threads that log.
    if (localtime_r(&now, &local) == nullptr)
        return "ERROR_TIME";
    char buf[80];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    if (n == 0)
        return "FORMAT_ERROR";
    return std::string(buf, n);
}

static const char* ansiColour(int level)
{
    switch (level) {
    case 0: return "\033[92m";
    case 1: return "\033[93m";
    case 2: return "\033[96m";
    case 3: return "\033[91m";
    default: return nullptr;
    }
}

void consoleLog(const std::string& message, int level)
{
    char buf[1024];
    // The colour codes stay out of buf, so cutting a long message cannot lose the reset at its end
    // and colour the lines that follow.
    std::snprintf(buf, sizeof buf, "%s %s", currentTimestamp().c_str(), message.c_str());
    // Checked per line: output may be redirected after start.
    const bool tty = isatty(fileno(stdout)) != 0;
    const char* colour = tty ? ansiColour(level) : nullptr;
    if (colour)
        std::fprintf(stdout, "%s%s\033[0m\n", colour, buf);
    else
        std::fprintf(stdout, "%s\n", buf);
    // Output redirected to a file or pipe is buffered in blocks; without the flush, lines would
    // show late or be lost in a crash.
    std::fflush(stdout);
}

static const char* levelWord(int level)
{
    switch (level) {
    case 0: return "success";
    case 1: return "info";
    case 3: return "error";
    default: return "";
    }
}

void appendLogFile(const std::string& message, int level, const std::string& path)
{
    struct stat st{};
    // The size is tested before the append, so a file of exactly kLogFileCap bytes is kept and
    // grows past the cap by one line; the next call then deletes it.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > kLogFileCap) {
        if (std::remove(path.c_str()) != 0)
            std::fprintf(stderr, "Error deleting log file: %s\n", path.c_str());
    }
    // The logs name servers, files and objects of the user's work: owner-only,
    // like settings.json (also a log left by an older build).
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    // On success the stream owns fd and fclose closes both; on failure fd is still this function's
    // to close.
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        ::close(fd);
        return;
    }
    std::fprintf(f, "%s | %s | %s\n", currentTimestamp().c_str(), message.c_str(), levelWord(level));
    std::fclose(f);
}

void verboseLog(const std::string& message, int level)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(message, level, kVerboseLogFile);
}
