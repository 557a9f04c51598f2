/*
 * Starts the server binary as a child process with a controlled environment and its output
 * redirected to files, then learns its address from the log it writes to stderr. Construction
 * returns only once the listening line has appeared, so the base URL is ready for clients; an
 * early exit or a timeout throws with the log in the message. The process id is -1 whenever there
 * is no child left to signal, which lets stopping and killing be called in any order. One-shot
 * commands share the same spawn helper but wait for the exit code instead.
 */
#include "support/server_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace satzwerk::test
{

namespace
{

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& admin_password, const std::filesystem::path& out,
            const std::filesystem::path& err)
{
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("SATZWERK_")) {
            continue; // the test decides every setting
        }
        env_strings.emplace_back(*e);
    }
    if (!admin_password.empty()) {
        env_strings.push_back("SATZWERK_ADMIN_PASSWORD=" + admin_password);
    }
    std::vector<char*> envp;
    // Pointers are taken only after the vector is complete: a later push_back could move the
    // strings and leave them dangling. The argument list below is built in the same order for the
    // same reason.
    for (auto& e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings{SATZWERK_SERVER_BINARY};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child's output goes to files rather than pipes, so it can't block on a full pipe while
    // nobody reads, and the text remains readable after it ends.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    // posix_spawn returns the error number directly, and the path is used as given, without a PATH
    // search.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv_strings[0]);
    }
    return pid;
}

} // namespace

ServerProcess::ServerProcess(const ServerStart& start)
{
    static int counter = 0;
    const auto folder = start.db.parent_path();
    // Process id and counter give each start its own log files. A server restarted in the same
    // folder would otherwise append to the earlier log, and the search below would match the old
    // listening line with its old port.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    out_ = folder / ("server-" + tag + ".out");
    err_ = folder / ("server-" + tag + ".err");
    const std::string db = start.db_url.empty() ? start.db.string() : start.db_url;
    // Port 0 lets the system pick a free port, so parallel test runs don't collide; the real port
    // comes from the log. Extra arguments follow the fixed ones.
    std::vector<std::string> args{"--db", db, "--listen", "127.0.0.1:0", "--admin", start.admin, "--threads", "4"};
    args.insert(args.end(), start.extra_args.begin(), start.extra_args.end());
    pid_ = spawn(args, start.admin_password, out_, err_);

    const std::regex listening(R"(event=listening address=(127\.0\.0\.1:[0-9]+))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch match;
        const std::string log = stderr_text();
        if (std::regex_search(log, match, listening)) {
            const bool tls = log.find(" tls=1") != std::string::npos;
            base_url_ = (tls ? "https://" : "http://") + match[1].str();
            return;
        }
        int status = 0;
        // A match means the child has ended and has been reaped here, so the id is cleared: the
        // system may give it to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("satzwerk-server ended at start-up:\n" + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws never gets its destructor run, so the child must be ended here or
    // it would outlive the test.
    kill_hard();
    throw std::runtime_error("satzwerk-server did not start listening:\n" + stderr_text());
}

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    // Does nothing after kill_hard, which has already cleared the id. The wait has no time limit,
    // so a server that ignores SIGTERM holds up the test.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::string ServerProcess::stdout_text() const
{
    return read_file(out_);
}

std::string ServerProcess::stderr_text() const
{
    return read_file(err_);
}

bool ServerProcess::alive() const
{
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
}

void ServerProcess::kill_hard()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

int run_server_command(const std::vector<std::string>& args, const std::string& admin_password, std::string& output)
{
    TempFolder logs;
    const auto out = logs.path() / "out";
    const auto err = logs.path() / "err";
    const pid_t pid = spawn(args, admin_password, out, err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read before returning, because the log folder is removed together with the local object. A
    // command ended by a signal has no exit code and yields -1.
    output = read_file(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace satzwerk::test
