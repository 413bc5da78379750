// Process priority classes on the scheduling policy and nice value of every thread.

#include "win/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A handle of the current process is this tag with the access it was opened for.
constexpr std::uintptr_t HandleTag = 0x5052000000;
constexpr std::uintptr_t AccessMask = 0xFFFF;

// Real-time round-robin at a low priority: above every ordinary thread, below the system's own
// real-time threads.
constexpr int RealtimePriority = 10;

bool HasAccess(HANDLE process, DWORD access)
{
    const auto value = reinterpret_cast<std::uintptr_t>(process);
    return (value & ~AccessMask) == HandleTag && (value & access) == access;
}

bool NiceOf(DWORD priorityClass, int& nice)
{
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
        nice = 19;
        return true;
    case BELOW_NORMAL_PRIORITY_CLASS:
        nice = 10;
        return true;
    case NORMAL_PRIORITY_CLASS:
        nice = 0;
        return true;
    case ABOVE_NORMAL_PRIORITY_CLASS:
        nice = -5;
        return true;
    case HIGH_PRIORITY_CLASS:
        nice = -10;
        return true;
    default:
        return false;
    }
}

DWORD ClassOfNice(int nice)
{
    if (nice >= 15)
        return IDLE_PRIORITY_CLASS;
    if (nice >= 5)
        return BELOW_NORMAL_PRIORITY_CLASS;
    if (nice > -3)
        return NORMAL_PRIORITY_CLASS;
    if (nice > -8)
        return ABOVE_NORMAL_PRIORITY_CLASS;
    return HIGH_PRIORITY_CLASS;
}

// Sets one thread; false when the system refuses. A thread that ended meanwhile counts as set.
bool SetThread(pid_t tid, bool realtime, bool setNice, int nice)
{
    sched_param param{};
    if (realtime) {
        param.sched_priority = RealtimePriority;
        return sched_setscheduler(tid, SCHED_RR, &param) == 0 || errno == ESRCH;
    }
    if (sched_setscheduler(tid, SCHED_OTHER, &param) != 0 && errno != ESRCH)
        return false;
    return !setNice || setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 ||
           errno == ESRCH;
}

void ReportRefusal(bool realtime)
{
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    if (realtime)
        std::fprintf(stderr, "drumkit: process priority: real-time scheduling was refused; give "
                             "the program CAP_SYS_NICE or an rtprio limit (limits.conf) to use "
                             "it. It runs at its normal priority.\n");
    else
        std::fprintf(stderr, "drumkit: process priority: the system refused a higher priority; "
                             "give the program CAP_SYS_NICE or a nice limit (limits.conf) to "
                             "use it.\n");
}

} // namespace

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId)
{
    if (processId != GetCurrentProcessId())
        return nullptr;
    return reinterpret_cast<HANDLE>(HandleTag | (desiredAccess & AccessMask));
}

BOOL CloseHandle(HANDLE handle)
{
    return HasAccess(handle, 0);
}

DWORD GetPriorityClass(HANDLE process)
{
    if (!HasAccess(process, PROCESS_QUERY_INFORMATION))
        return 0;
    const int policy = sched_getscheduler(0);
    if (policy == SCHED_RR || policy == SCHED_FIFO)
        return REALTIME_PRIORITY_CLASS;
    return ClassOfNice(getpriority(PRIO_PROCESS, 0));
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
    if (!HasAccess(process, PROCESS_SET_INFORMATION))
        return 0;
    const bool realtime = priorityClass == REALTIME_PRIORITY_CLASS;
    int nice = 0;
    if (!realtime && !NiceOf(priorityClass, nice))
        return 0;
    // The class the threads already have keeps their nice values, so that restoring the class
    // read earlier changes nothing but the real-time scheduling.
    const bool setNice = !realtime && ClassOfNice(getpriority(PRIO_PROCESS, 0)) != priorityClass;
    // The thread list read with a buffer on the stack: opendir would allocate.
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    bool allSet = true;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            pid_t tid = 0;
            for (const char* c = entry->d_name; *c >= '0' && *c <= '9'; ++c)
                tid = tid * 10 + (*c - '0');
            if (!SetThread(tid, realtime, setNice, nice))
                allSet = false;
        }
    }
    close(fd);
    if (!allSet)
        ReportRefusal(realtime);
    return allSet ? 1 : 0;
}
