/* Runs a command and writes its wall time (seconds), peak resident memory (KiB) and processor
   time (user + system, seconds) to a file. A child's peak includes the memory of the process it
   was started from (the kernel keeps the largest address space it ever had), so the benches
   start every measured command from this small program instead of from themselves.
   Usage: measure <report file> [-C <working folder>] <program> [arguments...] */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    int first = 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (strcmp(argv[2], "-C") == 0) {
        if (argc < 5)
            return 2;
        posix_spawn_file_actions_addchdir_np(&actions, argv[3]);
        first = 4;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    if (posix_spawnp(&pid, argv[first], &actions, NULL, argv + first, environ) != 0)
        return 3;
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE *out = fopen(argv[1], "w");
    if (!out)
        return 4;
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    fprintf(out, "%.6f %ld %.6f\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
            usage.ru_maxrss, cpu);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}
