/*
 * Fetches an address into memory with libcurl, then swaps the body into place on disk. During the
 * transfer libcurl hands each piece to collect, which gathers them in a Body on the caller's
 * stack. Only a completed transfer with status 200 goes on to replace_file, so an error answer
 * leaves the old file alone. page_faults stands apart and reads a process-wide counter.
 */
#include "curl_reference.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace
{

struct Body {
    CURL* handle;
    std::size_t room;
    std::string text;
    bool reserved = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    // The length is known only once the headers are in, so the reservation waits for the first
    // piece.
    if (!body->reserved) {
        body->reserved = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(body->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // An unknown length is -1 and is raised to 0 first, since the cast would turn it into a
        // huge size. With room 5000000 and 900000 announced, 5000000 bytes are reserved.
        body->text.reserve(std::max(body->room, static_cast<std::size_t>(std::max<curl_off_t>(announced, 0))));
    }
    body->text.append(data, size * count);
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        // A write may take only part of the bytes; the next turn sends the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool replace_file(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path folder = file.parent_path();
    // The temporary file shares the target's folder because rename cannot cross file systems.
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool done = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    done = ::close(fd) == 0 && done;
    done = done && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!done) {
        ::unlink(temp.c_str());
        return false;
    }
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return false;
    // From here a failure returns false although the new file is already in place.
    done = ::fsync(folder_fd) == 0;
    return ::close(folder_fd) == 0 && done;
}

} // namespace

std::optional<std::size_t> curl_fetch_and_store(const std::string& url, const std::string& token,
                                                const std::filesystem::path& file, bool accept_gzip, std::size_t room)
{
    CURL* handle = curl_easy_init();
    if (!handle)
        return std::nullopt;
    const std::string header = "Authorization: Bearer " + token;
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    Body body{handle, room, {}};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (accept_gzip)
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    const CURLcode outcome = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // libcurl uses the list without copying it, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    if (outcome != CURLE_OK || status != 200 || !replace_file(file, body.text))
        return std::nullopt;
    return body.text.size();
}

long page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
