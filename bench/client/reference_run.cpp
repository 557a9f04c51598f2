/*
 * Runs the reference program as a child process and turns the line it prints into a ReferenceRun.
 * The child's standard output goes into a pipe, which is read to its end before the child is
 * waited for. A failed start, an abnormal or nonzero exit and unreadable output all give nothing.
 */
#include "reference_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

std::optional<ReferenceRun> run_reference(const std::filesystem::path& program, const std::string& url,
                                          const std::string& warm_up_url, const std::string& token,
                                          const std::filesystem::path& file, bool accept_gzip, std::size_t room)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The order must match the program's own argument list. The strings stay in this array because
    // argv points into them.
    std::string arguments[] = {program.string(),    url, token, file.string(), accept_gzip ? "1" : "0", warm_up_url,
                               std::to_string(room)};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char buffer[256];
    // Reading ends once no write end is open, which is why the parent closed its own above.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // No child exists in this case, so there is none to wait for.
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    ReferenceRun run{};
    // "12.500 340 9000" gives ms 12.5, faults 340 and bytes 9000; fewer than three numbers count
    // as failure.
    if (std::sscanf(printed.c_str(), "%lf %ld %zu", &run.ms, &run.faults, &run.bytes) != 3)
        return std::nullopt;
    return run;
}
