#pragma once

#include <filesystem>

namespace satzwerk::test
{

// A fresh, empty folder of its own under the system's temporary folder,
// removed with everything in it together with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace satzwerk::test
