// The saved-key store: integers by key that outlive the program.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class DebugLog;

class SavedKeys {
public:
    virtual ~SavedKeys() = default;
    // The stored value, or `fallback` if the key was never written.
    virtual int get(std::string_view key, int fallback = 0) const = 0;
    // Durable when it returns.
    virtual void set(std::string_view key, int value) = 0;
    virtual std::map<std::string, int> all() const = 0;
};

// In memory only: for tests.
class MemorySavedKeys : public SavedKeys {
public:
    int get(std::string_view key, int fallback = 0) const override;
    void set(std::string_view key, int value) override;
    std::map<std::string, int> all() const override { return {values_.begin(), values_.end()}; }

private:
    std::map<std::string, int, std::less<>> values_;
};

// An SQLite database file. A file that cannot be read as the store is moved
// aside (to "<file>.damaged", numbered if that exists), reported once in the
// log, and the store starts empty, so the game runs on defaults.
class SqliteSavedKeys : public SavedKeys {
public:
    SqliteSavedKeys(std::string path, DebugLog* log);
    ~SqliteSavedKeys() override;
    SqliteSavedKeys(const SqliteSavedKeys&) = delete;
    SqliteSavedKeys& operator=(const SqliteSavedKeys&) = delete;

    int get(std::string_view key, int fallback = 0) const override;
    void set(std::string_view key, int value) override;
    std::map<std::string, int> all() const override;
    const std::string& path() const { return path_; }

private:
    bool open_and_check();
    void report(const std::string& line);

    std::string path_;
    DebugLog* log_;
    struct Db;
    std::unique_ptr<Db> db_;
    std::map<std::string, int, std::less<>> cache_;  // mirrors the file; reads never touch disk
};

// The user's data folder: $XDG_DATA_HOME/ragdoll-rush, else ~/.local/share/ragdoll-rush.
std::string default_data_dir(const std::string& app_name);

}  // namespace platform
