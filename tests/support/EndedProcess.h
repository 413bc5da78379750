#pragma once
// A process id that no running process has: a child that has already ended and been waited for,
// for names and locks that must belong to a dead owner.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status;
    waitpid(pid, &status, 0);
    return pid;
}
