#include "simulator/flash_image.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace sim {
namespace {

// Replaces target with source in one step.
bool ReplaceFile(const std::string& source, const std::string& target) {
#if defined(_WIN32)
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace

ImageRead ReadFlashImage(const std::string& path, FlashBytes& flash) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT ? ImageRead::Missing : ImageRead::Unreadable;
    FlashBytes image;
    const std::size_t got = std::fread(image.data(), 1, image.size(), file);
    const bool failed = std::ferror(file) != 0;
    const bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (failed) return ImageRead::Unreadable;
    if (got != image.size() || longer) return ImageRead::WrongSize;
    flash = image;
    return ImageRead::Loaded;
}

bool SaveFlashImage(const std::string& path, const FlashBytes& flash) {
    const std::string fresh = path + ".new";
    std::FILE* file = std::fopen(fresh.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(flash.data(), 1, flash.size(), file) == flash.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(fresh.c_str());
        return false;
    }
    return ReplaceFile(fresh, path);
}

}  // namespace sim
