// The libcurl reference as a bare program of its own, so that its heap
// starts as fresh as the client's trimmed one, with no pages left over
// from earlier runs. One small request first (`warm-up address`) runs
// libcurl's code once, as the long-running client has; then the timed one.
// Prints the milliseconds from the request to the file in place, the page
// faults taken meanwhile and the body's size.
//
// Usage: curl_reference <address> <token> <file> <gzip: 0 or 1> <warm-up address> <room in bytes>

#include "curl_reference.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <address> <token> <file> <gzip: 0 or 1> <warm-up address> <room in bytes>\n",
                     argv[0]);
        return 2;
    }
    const bool gzip = std::strcmp(argv[4], "1") == 0;
    const std::size_t room = std::strtoull(argv[6], nullptr, 10);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!curl_fetch_and_store(argv[5], argv[2], argv[3], gzip, 0))
        return 1;
    const long faults_before = page_faults();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::size_t> stored = curl_fetch_and_store(argv[1], argv[2], argv[3], gzip, room);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!stored)
        return 1;
    std::printf("%.3f %ld %zu\n", took.count(), page_faults() - faults_before, *stored);
    return 0;
}
