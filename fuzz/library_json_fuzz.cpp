// Feeds arbitrary bytes to the library readers. Whatever a reader accepts
// must be written and read back to the same records, and an answer read as
// it arrives, its folders handed over one by one, must give the same
// verdict and records as the same answer read whole.
#include "core/library/library_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct CollectingSink : satzwerk::FolderSink {
    void begin(std::string_view version) override
    {
        require(!begun);
        begun = true;
        this->version = version;
    }
    void take(satzwerk::Folder&& folder) override { folders.push_back(std::move(folder)); }
    bool begun = false;
    std::string version;
    std::vector<satzwerk::Folder> folders;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace satzwerk;
    const std::string_view json(reinterpret_cast<const char*>(data), size);

    if (auto cache = read_cache(json)) {
        require(read_cache(dump_indented(to_json(*cache))) == cache);
        require(read_cache(dump_compact(to_json(*cache))) == cache);
    }
    if (auto folders = read_folders(json)) {
        require(read_folders(dump_compact(to_json(*folders))) == folders);
    }
    const auto response = read_library_response(json);
    if (response) {
        require(read_folders(dump_compact(to_json(response->folders))) == response->folders);
    }
    TextFeed feed(size + 1);
    feed.append(json);
    feed.close(true);
    CollectingSink sink;
    auto arrived = read_library_response(feed, sink);
    require(arrived.has_value() == response.has_value());
    if (arrived) {
        require(arrived->unchanged == response->unchanged && arrived->version == response->version);
        if (sink.begun) {
            require(arrived->folders.empty() && sink.version == response->version);
            arrived->folders = std::move(sink.folders);
        }
        require(arrived->folders == response->folders);
    }
    return 0;
}
