#include "tests/support/temp_folder.h"

#include <random>
#include <string>

namespace satzwerk::test
{

TempFolder::TempFolder()
{
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory is false for a name that exists: never share a folder.
    for (;;) {
        path_ = base / ("satzwerk-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_))
            return;
    }
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace satzwerk::test
