// Feeds arbitrary bytes to the library readers. Whatever a reader accepts
// must be written and read back to the same records.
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
    if (auto response = read_library_response(json)) {
        require(read_folders(dump_compact(to_json(response->folders))) == response->folders);
    }
    return 0;
}
