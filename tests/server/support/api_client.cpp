/*
 * Sends the tests' requests with libcurl and turns the answers into values they can check.
 * Everything goes through request(), which collects body and headers by callback; the account,
 * department and library helpers build a JSON body, expect status 200 and pull one field out of
 * the answer. A transfer that fails leaves status 0 instead of throwing. Failed expectations are
 * recorded without ending the test, so the helpers then return an empty string.
 */
#include "support/api_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace satzwerk::test
{

namespace
{

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // libcurl aborts the transfer when a callback reports fewer bytes than it was given.
    return size * count;
}

// libcurl calls this once per header line, including the status line and the blank line at the
// end. Those two have no colon and are skipped.
std::size_t append_header(char* data, std::size_t size, std::size_t count, void* target)
{
    const std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // The cast to unsigned char matters because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // " gzip\r\n" becomes "gzip". For a value with nothing in it the search gives npos, and
        // npos + 1 is 0, so the whole rest is erased. If a name comes twice, the last value stays.
        value.erase(value.find_last_not_of("\r\n ") + 1);
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    return size * count;
}

} // namespace

nlohmann::json HttpResult::json() const
{
    // With exceptions switched off, text that is not JSON gives a discarded value, for which
    // is_object() is false. Callers test that before they read a field.
    return nlohmann::json::parse(body, nullptr, false);
}

// Empty for success, for no answer and for a body without an error text alike, so check status to
// tell them apart.
std::string HttpResult::error() const
{
    const auto value = json();
    return value.is_object() && value.contains("error") && value["error"].is_string()
               ? value["error"].get<std::string>()
               : std::string();
}

HttpResult ApiClient::request(const std::string& method, const std::string& path, const std::string& token,
                              const std::string& raw_body, const std::vector<std::string>& headers) const
{
    // Each call has its own handle, list and result and only reads the client's members; tests
    // call it from several threads at once.
    CURL* curl = curl_easy_init();
    if (!curl) {
        throw std::runtime_error("curl_easy_init failed");
    }
    HttpResult result;
    const std::string url = base_ + path;
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    // A header without a value removes the one libcurl would add itself, so larger bodies go out
    // without waiting for "100 Continue".
    list = curl_slist_append(list, "Expect:");
    if (!token.empty()) {
        list = curl_slist_append(list, ("Authorization: Bearer " + token).c_str());
    }
    for (const auto& header : headers) {
        list = curl_slist_append(list, header.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for timeouts, which does not work with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!ca_file_.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    }
    // For these three methods raw_body is ignored. For the others, POSTFIELDS makes libcurl send a
    // body while CUSTOMREQUEST keeps the method's name, such as PUT or PATCH. libcurl does not
    // copy the data, so raw_body has to live until the transfer is over.
    if (method != "GET" && method != "DELETE" && method != "OPTIONS") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, raw_body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(raw_body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    }
    // The list must not be freed before the transfer has finished, since the handle only points to
    // it.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return result;
}

std::string ApiClient::login(const std::string& username, const std::string& password) const
{
    const auto result = send("POST", "/api/login", {}, {{"username", username}, {"password", password}});
    EXPECT_EQ(result.status, 200) << result.body;
    const auto body = result.json();
    return body.is_object() && body.contains("token") ? body["token"].get<std::string>() : std::string();
}

std::string ApiClient::create_user(const std::string& admin_token, const std::string& username,
                                   const std::string& password, bool is_admin) const
{
    const auto result =
        send("POST", "/api/admin/users", admin_token,
             {{"username", username}, {"displayName", username}, {"password", password}, {"isAdmin", is_admin}});
    EXPECT_EQ(result.status, 200) << result.body;
    const auto body = result.json();
    return body.is_object() && body.contains("id") ? body["id"].get<std::string>() : std::string();
}

std::string ApiClient::ready_user(const std::string& admin_token, const std::string& username, std::string* id,
                                  bool is_admin) const
{
    const std::string user_id = create_user(admin_token, username, "Start-Passwort-1", is_admin);
    if (id) {
        *id = user_id;
    }
    const std::string token = login(username, "Start-Passwort-1");
    const auto changed = send("POST", "/api/me/password", token,
                              {{"currentPassword", "Start-Passwort-1"}, {"newPassword", "Eigenes-Passwort-1"}});
    EXPECT_EQ(changed.status, 200) << changed.body;
    // The token from before the password change is returned; the tests go on using it.
    return token;
}

std::string ApiClient::create_department(const std::string& admin_token, const std::string& name) const
{
    const auto result = send("POST", "/api/admin/departments", admin_token, {{"name", name}});
    EXPECT_EQ(result.status, 200) << result.body;
    const auto body = result.json();
    return body.is_object() && body.contains("id") ? body["id"].get<std::string>() : std::string();
}

nlohmann::json ApiClient::overview(const std::string& admin_token) const
{
    const auto result = request("GET", "/api/admin/overview", admin_token);
    EXPECT_EQ(result.status, 200) << result.body;
    return result.json();
}

std::string ApiClient::put_library(const std::string& admin_token, const nlohmann::json& folders) const
{
    // Reading the version and saving are two requests, so a save by someone else in between leads
    // to 409. Tests with competing writers send the PUT themselves.
    const auto base = overview(admin_token)["library"]["version"];
    const auto result = send("PUT", "/api/admin/library", admin_token, {{"baseVersion", base}, {"folders", folders}});
    EXPECT_EQ(result.status, 200) << result.body;
    const auto body = result.json();
    return body.is_object() && body.contains("version") ? body["version"].get<std::string>() : std::string();
}

} // namespace satzwerk::test
