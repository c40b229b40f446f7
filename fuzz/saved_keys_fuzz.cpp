// The saved-key store opening: the input is the store's file. It is opened
// as the store, a few keys are read, one is written and read back.
//
// Every input is a file of the same name in the same folder, opened as the
// game opens its save; what an input leaves beside it (journals, the file it
// moved aside as damaged) is removed before the next. Left there, the
// damaged files would pile up and every later move aside would try one more
// name than the one before it: the target would slow down hour by hour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/services/debug_log.h"
#include "platform/services/saved_keys.h"

namespace fs = std::filesystem;

namespace {

void write_seeds(const char* dir) {
    const fs::path out(dir);
    fs::create_directories(out);
    const fs::path db = fuzz_support::scratch() / "seed.sqlite3";
    {
        platform::DebugLog log;
        platform::SqliteSavedKeys keys(db.string(), &log);
        keys.set("Unlocked_levels", 4);
        keys.set("Current_level", 2);
        keys.set("Coins", 1250);
        keys.set("Sound_on", 1);
        keys.set_record("Course_1", platform::SavedRecord{12.5, {0.f, 0.5f, 1.f, 0.1f, 0.5f, 2.f}});
    }
    fs::copy_file(db, out / "store_with_keys.sqlite3", fs::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = fuzz_support::seed_folder()) write_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path db = fuzz_support::scratch() / "saved-keys.sqlite3";
    // What the last input left beside the store: every file whose name
    // begins with the store's (its journals, the damaged file moved aside
    // and its journals, whatever the store names them).
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fuzz_support::scratch(), ec)) {
        if (entry.path().filename().string().rfind(db.filename().string(), 0) == 0) fs::remove(entry.path(), ec);
    }
    fuzz_support::write_file(db, data, size);
    platform::DebugLog log;
    platform::SqliteSavedKeys keys(db.string(), &log, /*busy_timeout_ms=*/50);
    // Summed without overflow: the file may hold any int.
    unsigned sum = static_cast<unsigned>(keys.all().size());
    for (const char* key : {"Unlocked_levels", "Current_level", "Coins", "Sound_on", ""})
        sum += static_cast<unsigned>(keys.get(key, 7));
    const int coins = static_cast<int>(sum & 0xffff);
    keys.set("Coins", coins);
    if (keys.saved() && keys.get("Coins") != coins) std::abort();  // a write that is on disk reads back
    // The best-times table beside the keys: a damaged row reads as never written,
    // and a record written over it reads back whole.
    if (const auto r = keys.record("Course_1")) sum += static_cast<unsigned>(r->samples.size());
    const platform::SavedRecord best{static_cast<double>(sum & 0xff), {1.f, 2.f, 3.f}};
    if (keys.set_record("Course_2", best) && keys.saved()) {
        const auto back = keys.record("Course_2");
        if (!back || back->value != best.value || back->samples != best.samples) std::abort();
    }
    return 0;
}
