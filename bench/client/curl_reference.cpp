/*
 * Fetches an address into a string with libcurl and writes that string to a file that is flushed
 * before success is reported. Nothing touches the file until the transfer has ended with status
 * 200, so a failed fetch leaves an existing file as it was.
 */
#include "curl_reference.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// libcurl may call this many times per body. Returning less than it was given would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

bool curl_fetch_and_store(const std::string& url, const std::string& token, const std::filesystem::path& file,
                          bool accept_gzip)
{
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    const std::string header = "Authorization: Bearer " + token;
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (accept_gzip)
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    const CURLcode outcome = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // The handle uses this list without copying it, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    // An HTTP error such as 404 still gives CURLE_OK here, hence the separate status check.
    if (outcome != CURLE_OK || status != 200)
        return false;

    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    // A write may take only part of the data, so each round continues at `done`; an empty body
    // skips the loop and leaves an empty file.
    for (size_t done = 0; done < body.size() && written;) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && written;
}

long page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
