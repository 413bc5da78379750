#pragma once
// The priority class of the current process, on the scheduling of its threads.
//
// REALTIME_PRIORITY_CLASS puts every thread of the process under real-time round-robin
// scheduling; threads made afterwards inherit it from the thread that makes them. That needs
// the right to real-time scheduling (CAP_SYS_NICE or an rtprio limit): without it the call fails
// and the process keeps its scheduling; the refusal is written once to standard error. The other
// classes mean ordinary scheduling at a nice value (IDLE 19, BELOW_NORMAL 10, NORMAL 0,
// ABOVE_NORMAL -5, HIGH -10); raising above the present nice value may be refused in the same
// way.

#include "win/WinTypes.h"

using HANDLE = void*;

constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;

DWORD GetCurrentProcessId();
// Only the current process can be opened; any other id gives null.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL CloseHandle(HANDLE handle);

// The class of the calling thread's scheduling; 0 for a handle that is not one of the current
// process opened with PROCESS_QUERY_INFORMATION.
DWORD GetPriorityClass(HANDLE process);
// Nonzero when every thread of the process took the class. Needs PROCESS_SET_INFORMATION.
// Allocates nothing, so that it may run on a real-time thread.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
