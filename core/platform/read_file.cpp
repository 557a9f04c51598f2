#include "core/platform/files.h"

#include <fstream>

namespace satzwerk::platform
{

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // read() turns a failing read into the bad state; a stream iterator
    // would end quietly (or throw) and leave a part.
    std::string bytes;
    char buffer[64 * 1024];
    do {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad() || !in.eof())
        return std::nullopt;
    return bytes;
}

} // namespace satzwerk::platform
