// What the fuzz targets share: a scratch folder of the process's own, and
// writing an input into a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fuzz_support {

// A fresh folder under the system's temporary folder (in memory, /dev/shm,
// where there is one and TMPDIR names no other: the stores sync every write),
// removed at exit.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        const std::filesystem::path base = !std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string name = (base / "rr-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string remove_at_exit;
        remove_at_exit = name;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(remove_at_exit, ec);
        });
        return std::filesystem::path(name);
    }();
    return dir;
}

inline void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
}

// Where a target writes its binary seeds when RR_FUZZ_SEEDS names a folder
// (the seeds under fuzz/corpus/ that no text editor can write were made so).
inline const char* seed_folder() {
    const char* dir = std::getenv("RR_FUZZ_SEEDS");
    return dir && *dir ? dir : nullptr;
}

}  // namespace fuzz_support
