/*
 * Turns a fatal signal into one log line and then ends the process. installFaultHandlers gathers
 * beforehand what cannot be fetched inside a signal handler: the UTC offset, the main thread's
 * stack bounds and an alternate stack. onFatalSignal then gets the text and the decision from
 * faultReason, writes the line to the log and to stderr, and either exits or hands over to the
 * default action. Text is built in fixed buffers, without heap allocation.
 */
#include "app/FaultHandler.h"
#include "core/Log.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set once at installation, so a later change of the zone's offset is not followed.
long g_utcOffsetSeconds = 0;
std::uintptr_t g_stackLow = 0;  // lowest address of the main thread's stack
// One past the highest address; 0 means the bounds are unknown, and no fault is then reported as a
// stack overflow.
std::uintptr_t g_stackHigh = 0;
alignas(16) char g_alternateStack[64 * 1024];

// Small append-only buffer; every call below is async-signal-safe.
struct LineBuffer
{
    // Text that does not fit is cut. The adders stop one byte short, leaving room for the
    // terminator that errorCode writes.
    char data[512];
    std::size_t len = 0;
    void add(const char* s)
    {
        while (*s && len + 1 < sizeof data)
            data[len++] = *s++;
    }
    // Digits come out lowest first and are copied back in reverse: 7 with width 2 is stored as 7,
    // 0 and written as 07. The do loop makes 0 print one digit.
    void addNumber(unsigned long long v, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n < width && n < 24)
            digits[n++] = '0';
        while (n > 0 && len + 1 < sizeof data)
            data[len++] = digits[--n];
    }
};

void copyText(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t i = 0;
    for (; text[i] && i + 1 < size; ++i)
        out[i] = text[i];
    out[i] = '\0';
}

// The code is printed in decimal, so 0xC000001D reads "Error Code 3221225501".
void errorCode(char* out, std::size_t size, unsigned long long code)
{
    LineBuffer b;
    b.add("Error Code ");
    b.addNumber(code);
    b.data[b.len] = '\0';
    copyText(out, size, b.data);
}

// Local time from the offset taken at start-up (localtime_r is not
// async-signal-safe).
void addTimestamp(LineBuffer& b)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long t = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds;
    long long days = t / 86400;
    long long secs = t % 86400;
    // The remainder keeps the sign in C++: t = -1 gives day 0 and -1 seconds, corrected to day -1
    // and 86399 seconds.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, which puts the leap day at the end of a year. Day 0 (1
    // January 1970) gives z 719468, era 4, doe 135080, yoe 369 and doy 306.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For doy 306, mp is 10, so d is 1 and m is 1; January and
    // February belong to the next calendar year, turning 1969 into 1970.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
    b.addNumber(static_cast<unsigned long long>(y), 4);
    b.add("-");
    b.addNumber(static_cast<unsigned long long>(m), 2);
    b.add("-");
    b.addNumber(static_cast<unsigned long long>(d), 2);
    b.add(" ");
    b.addNumber(static_cast<unsigned long long>(secs / 3600), 2);
    b.add(":");
    b.addNumber(static_cast<unsigned long long>(secs / 60 % 60), 2);
    b.add(":");
    b.addNumber(static_cast<unsigned long long>(secs % 60), 2);
}

void writeAll(int fd, const char* data, std::size_t len)
{
    // write() may take only part of the data, so the rest is offered again; an error ends the
    // attempt, as nothing more can be done here.
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n <= 0)
            return;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void appendFaultLine(const char* reason)
{
    LineBuffer b;
    addTimestamp(b);
    b.add(" | Exception! Reason: ");
    b.add(reason);
    b.add(" | error\n");

    // The size is checked before appending: a log already over the cap is deleted whole and
    // started afresh.
    struct stat st{};
    if (::stat(kExceptionsLogFile, &st) == 0 && st.st_size > kLogFileCap)
        ::unlink(kExceptionsLogFile);
    // Owner-only, as appendLogFile keeps it.
    const int fd = ::open(kExceptionsLogFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        writeAll(fd, b.data, b.len);
        ::close(fd);
    }
    // Written even when the log could not be opened.
    writeAll(STDERR_FILENO, b.data, b.len);
}

bool isStackOverflow(const siginfo_t* info)
{
    if (!info || g_stackHigh == 0)
        return false;
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // The guard area lies just below the stack's lowest mapped page.
    const std::uintptr_t slack = 1024 * 1024;
    // Accepts addresses from 1 MiB below the stack up to its top. Adding the slack to addr, rather
    // than subtracting it from the low bound, avoids wrapping below zero.
    return addr < g_stackHigh && addr + slack >= g_stackLow;
}

void onFatalSignal(int signo, siginfo_t* info, void*)
{
    char reason[96];
    const int code = info ? info->si_code : 0;
    const bool overflow = signo == SIGSEGV && isStackOverflow(info);
    const FaultDecision decision = faultReason(signo, code, overflow, reason, sizeof reason);
    appendFaultLine(reason);
    // _exit skips destructors and exit handlers, which could touch damaged state. SIGSEGV, 11 on
    // Linux, gives exit code 139.
    if (decision == FaultDecision::Handle)
        _exit(kFaultExitBase + signo);
    // Let the default action end the process (core dump where enabled).
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and takes the
    // default action once the handler returns.
    raise(signo);
}

} // namespace

FaultDecision faultReason(int signo, int siCode, bool stackOverflow, char* out, std::size_t size)
{
    const char* text = nullptr;
    switch (signo) {
    case SIGSEGV:
        text = stackOverflow ? "EXCEPTION_STACK_OVERFLOW" : "EXCEPTION_ACCESS_VIOLATION";
        break;
    case SIGFPE:
        // One signal covers all arithmetic faults, so si_code tells them apart. Underflow, inexact
        // results and unlisted codes return at once with a number; the others reach the copy below
        // and end in Handle.
        switch (siCode) {
        case FPE_INTDIV: text = "EXCEPTION_INT_DIVIDE_BY_ZERO"; break;
        case FPE_INTOVF: text = "EXCEPTION_INT_OVERFLOW"; break;
        case FPE_FLTDIV: text = "EXCEPTION_FLT_DIVIDE_BY_ZERO"; break;
        case FPE_FLTINV: text = "EXCEPTION_FLT_INVALID_OPERATION"; break;
        case FPE_FLTOVF: text = "EXCEPTION_FLT_OVERFLOW"; break;
        case FPE_FLTSUB: text = "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"; break;
        case FPE_FLTUND: errorCode(out, size, 0xC0000093ULL); return FaultDecision::ContinueSearch;
        case FPE_FLTRES: errorCode(out, size, 0xC000008FULL); return FaultDecision::ContinueSearch;
        default: errorCode(out, size, 0xC0000090ULL); return FaultDecision::ContinueSearch;
        }
        break;
    case SIGILL:
        // Privileged instruction, else illegal instruction.
        errorCode(out, size, siCode == ILL_PRVOPC ? 0xC0000096ULL : 0xC000001DULL);
        return FaultDecision::ContinueSearch;
    case SIGBUS:
        // Misaligned data, else an in-page error (a mapped file went away).
        errorCode(out, size, siCode == BUS_ADRALN ? 0x80000002ULL : 0xC0000006ULL);
        return FaultDecision::ContinueSearch;
    default:
        errorCode(out, size, static_cast<unsigned long long>(signo));
        return FaultDecision::ContinueSearch;
    }
    copyText(out, size, text);
    return FaultDecision::Handle;
}

void installFaultHandlers()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        g_utcOffsetSeconds = local.tm_gmtoff;

    pthread_attr_t attr;
    // If the bounds cannot be read, both stay 0 and a stack overflow is logged as an access
    // violation.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
            g_stackLow = reinterpret_cast<std::uintptr_t>(addr);
            g_stackHigh = g_stackLow + size;
        }
        pthread_attr_destroy(&attr);
    }

    // The handler must have a stack of its own to report a stack overflow.
    stack_t alt{};
    alt.ss_sp = g_alternateStack;
    alt.ss_size = sizeof g_alternateStack;
    // An alternate stack belongs to the calling thread only, so this has to run on the main
    // thread, whose bounds were just taken.
    sigaltstack(&alt, nullptr);

    struct sigaction sa{};
    sa.sa_sigaction = onFatalSignal;
    // SA_SIGINFO supplies the si_code and si_addr the handler reads; SA_ONSTACK moves it to the
    // alternate stack.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int signo : {SIGSEGV, SIGFPE, SIGILL, SIGBUS})
        sigaction(signo, &sa, nullptr);
}
