#pragma once

#include "tests/support/temp_folder.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace satzwerk::test
{

struct ServerStart {
    std::filesystem::path db; // its folder also takes the logs
    std::string db_url;       // set: used as --db instead of the file
    std::string admin = "admin";
    // Empty: the server generates a start password and prints it.
    std::string admin_password = "Admin-Passwort-1";
    std::vector<std::string> extra_args;
};

// The real satzwerk-server binary on a free loopback port.
class ServerProcess
{
public:
    explicit ServerProcess(const ServerStart& start);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& base_url() const { return base_url_; }
    std::string stdout_text() const;
    std::string stderr_text() const;
    pid_t pid() const { return pid_; }
    // False once the process has ended.
    bool alive() const;
    // SIGKILL, as a crash would end it.
    void kill_hard();
    // SIGTERM, as a service manager stops it; waits for the end.
    void stop();

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    std::string base_url_;
};

// Runs the binary with these arguments to the end; returns its exit code and
// puts its stdout into `output`.
int run_server_command(const std::vector<std::string>& args, const std::string& admin_password, std::string& output);

} // namespace satzwerk::test
