#include "platform/services/saved_keys.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

#include "platform/services/debug_log.h"

namespace platform {

int MemorySavedKeys::get(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void MemorySavedKeys::set(std::string_view key, int value) { values_[std::string(key)] = value; }

struct SqliteSavedKeys::Db {
    sqlite3* handle = nullptr;
    sqlite3_stmt* upsert = nullptr;
    ~Db() {
        if (upsert) sqlite3_finalize(upsert);
        if (handle) sqlite3_close(handle);
    }
};

SqliteSavedKeys::SqliteSavedKeys(std::string path, DebugLog* log) : path_(std::move(path)), log_(log) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (auto dir = fs::path(path_).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
    if (open_and_check()) return;
    // Damaged: move it aside and start afresh.
    db_.reset();
    fs::path aside = path_ + ".damaged";
    for (int n = 1; fs::exists(aside); ++n) aside = path_ + ".damaged." + std::to_string(n);
    fs::rename(path_, aside, ec);
    fs::remove(path_ + "-journal", ec);
    fs::remove(path_ + "-wal", ec);
    report("saved keys: " + path_ + " could not be read; moved to " + aside.string() +
           " and starting from defaults");
    cache_.clear();
    if (!open_and_check()) {
        db_.reset();
        report("saved keys: " + path_ + " cannot be written; keys are kept for this run only");
    }
}

SqliteSavedKeys::~SqliteSavedKeys() = default;

void SqliteSavedKeys::report(const std::string& line) {
    if (log_) log_->write(line);
}

bool SqliteSavedKeys::open_and_check() {
    db_ = std::make_unique<Db>();
    if (sqlite3_open_v2(path_.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(db_->handle, 2000);
    // FULL: a write is on disk when the statement returns.
    const char* setup =
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS saved_keys (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";
    if (sqlite3_exec(db_->handle, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_->handle, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(check) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    if (!ok) return false;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db_->handle, "SELECT key, value FROM saved_keys", -1, &read, nullptr) != SQLITE_OK)
        return false;
    cache_.clear();
    int rc;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        if (k) cache_[k] = sqlite3_column_int(read, 1);
    }
    sqlite3_finalize(read);
    if (rc != SQLITE_DONE) return false;
    return sqlite3_prepare_v2(db_->handle,
                              "INSERT INTO saved_keys(key, value) VALUES(?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, &db_->upsert, nullptr) == SQLITE_OK;
}

int SqliteSavedKeys::get(std::string_view key, int fallback) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? fallback : it->second;
}

void SqliteSavedKeys::set(std::string_view key, int value) {
    cache_[std::string(key)] = value;
    if (!db_ || !db_->upsert) return;
    sqlite3_reset(db_->upsert);
    sqlite3_bind_text(db_->upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(db_->upsert, 2, value);
    if (sqlite3_step(db_->upsert) != SQLITE_DONE) {
        report(std::string("saved keys: could not write '") + std::string(key) + "': " +
               sqlite3_errmsg(db_->handle));
    }
    sqlite3_reset(db_->upsert);
}

std::map<std::string, int> SqliteSavedKeys::all() const { return {cache_.begin(), cache_.end()}; }

std::string default_data_dir(const std::string& app_name) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + app_name;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/" + app_name;
    return "./" + app_name + "-data";
}

}  // namespace platform
