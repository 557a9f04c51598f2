// Feeds arbitrary bytes to the config.json reader; an accepted file must
// survive writing and reading again.
#include "core/store/config_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace satzwerk;
    if (auto config = read_config(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (read_config(write_config(*config)) != config) {
            std::abort();
        }
    }
    return 0;
}
