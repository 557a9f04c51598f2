#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace satzwerk::test
{

struct HttpResult {
    long status = 0; // 0: no answer
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case

    // The body as JSON; null when it is not JSON.
    nlohmann::json json() const;
    std::string error() const;
};

// Talks to one server over HTTP with libcurl, as the page does.
class ApiClient
{
public:
    explicit ApiClient(std::string base_url) : base_(std::move(base_url)) {}
    // Trust this PEM certificate for HTTPS (a test's self-signed one).
    void trust_certificate(std::string path) { ca_file_ = std::move(path); }

    HttpResult request(const std::string& method, const std::string& path, const std::string& token = {},
                       const std::string& raw_body = {}, const std::vector<std::string>& headers = {}) const;
    HttpResult send(const std::string& method, const std::string& path, const std::string& token,
                    const nlohmann::json& body) const
    {
        return request(method, path, token, body.dump());
    }

    // Signs in and returns the token; fails the test when it cannot.
    std::string login(const std::string& username, const std::string& password) const;
    // Creates an account (as admin) and returns its id.
    std::string create_user(const std::string& admin_token, const std::string& username, const std::string& password,
                            bool is_admin = false) const;
    // An account that has replaced its start password; returns a token for it.
    std::string ready_user(const std::string& admin_token, const std::string& username, std::string* id = nullptr,
                           bool is_admin = false) const;
    std::string create_department(const std::string& admin_token, const std::string& name) const;
    nlohmann::json overview(const std::string& admin_token) const;
    // Replaces the library based on the current version; returns the new version.
    std::string put_library(const std::string& admin_token, const nlohmann::json& folders) const;

private:
    std::string base_;
    std::string ca_file_;
};

} // namespace satzwerk::test
