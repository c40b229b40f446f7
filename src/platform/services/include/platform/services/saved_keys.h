// The saved-key store: integers by key that outlive the program.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DebugLog;

// A record kept beside the integer keys, in a table of its own: a number (a
// best time, a switch) with an optional run of samples (a recorded path).
struct SavedRecord {
    double value = 0;            // finite
    std::vector<float> samples;  // finite; empty: none
    bool operator==(const SavedRecord&) const = default;
};

class SavedKeys {
public:
    virtual ~SavedKeys() = default;
    // The stored value, or `fallback` if the key was never written.
    virtual int get(std::string_view key, int fallback = 0) const = 0;
    // Durable when it returns, unless saved() then says otherwise.
    virtual void set(std::string_view key, int value) = 0;
    virtual std::map<std::string, int> all() const = 0;
    // The record stored under `name`, or none if it was never written.
    virtual std::optional<SavedRecord> record(std::string_view name) const = 0;
    // True: durable when it returns, as set() is. False: not on disk. A
    // value or sample that is not finite is refused (nothing kept); any other
    // record is kept for this run, and a store whose file refuses writes for
    // now writes it again at the next set, as for a key.
    virtual bool set_record(std::string_view name, const SavedRecord& record) = 0;
    // Whether every value set so far is on disk: false while writes are
    // refused (the value is kept for this run and written again at the next
    // set), and for a run that could not read its file at all. Records a
    // store never writes (see set_record) leave it true: the keys still are.
    virtual bool saved() const { return true; }
};

// In memory only: for tests.
class MemorySavedKeys : public SavedKeys {
public:
    int get(std::string_view key, int fallback = 0) const override;
    void set(std::string_view key, int value) override;
    std::map<std::string, int> all() const override { return {values_.begin(), values_.end()}; }
    std::optional<SavedRecord> record(std::string_view name) const override;
    bool set_record(std::string_view name, const SavedRecord& record) override;

private:
    std::map<std::string, int, std::less<>> values_;
    std::map<std::string, SavedRecord, std::less<>> records_;
};

// Whether a record may be stored: its value and every sample finite.
bool record_is_finite(const SavedRecord& record);

// An SQLite database file.
//
// Damage: a file SQLite finds corrupt or not a database is moved aside (to
// "<file>.damaged", numbered if that exists, its journal beside it), reported
// once in the log, and the store starts empty, so the game runs on defaults.
// Nothing else counts as damage.
//
// Another program holding the file (a second copy of the game, a backup
// tool) is waited for, up to `busy_timeout_ms`. If the file still cannot be
// read, the run plays on defaults and never writes over the file it could not
// read; the log says so once. Its journal, which may belong to the other
// program's open write, is never touched.
//
// A write the file refuses (locked, disk full, read-only) is kept in memory,
// reported once, and written with every value kept meanwhile at the next set;
// the log says once when saving works again. Stored values that are not
// integers of the game's size are reported with their key and value and read
// as never written.
//
// Not a plain file: a symbolic link, a FIFO, a device, a socket or a folder
// in the place of the file or of a file beside it that SQLite opens (its
// journal; the write-ahead log and its index) is refused before it is
// opened, said once, and left as it is; the run plays on defaults as for a
// file it could not read. One that appears later refuses the writes, as a
// full disk does. The file's folder may be a link.
//
// Records live in the table "records" (key, value REAL, samples BLOB of
// native 32-bit floats) of the same file, under the same rules: a damaged
// file is moved aside as a whole; a row that is not a finite number with
// whole, finite samples is reported with its key and reads as never written;
// a records table that cannot be read at all (another program's table of that
// name) is reported once, the keys are unaffected, records start empty and
// this run never writes over that table. A table that can be read but
// refuses the game's rows (a column the game does not fill, a trigger, a
// view) is reported once when found; from then on set_record keeps records
// for this run only and answers false, and the keys are saved as before.
class SqliteSavedKeys : public SavedKeys {
public:
    static constexpr int kBusyTimeoutMs = 2000;

    SqliteSavedKeys(std::string path, DebugLog* log, int busy_timeout_ms = kBusyTimeoutMs);
    ~SqliteSavedKeys() override;
    SqliteSavedKeys(const SqliteSavedKeys&) = delete;
    SqliteSavedKeys& operator=(const SqliteSavedKeys&) = delete;

    int get(std::string_view key, int fallback = 0) const override;
    void set(std::string_view key, int value) override;
    std::map<std::string, int> all() const override;
    std::optional<SavedRecord> record(std::string_view name) const override;
    bool set_record(std::string_view name, const SavedRecord& record) override;
    bool saved() const override;
    const std::string& path() const { return path_; }

private:
    enum class Opened { Ready, Damaged, Busy, Failed, Refused };
    enum class State {
        Saving,     // the file was read and takes every write
        Refusing,   // the file was read; writes are refused for now
        Unread,     // the file could not be read: this run is kept in memory only
    };
    struct Db;

    Opened open(bool read_values);
    // What is wrong, for the log, when the save or a file beside it is not a
    // plain file (a FIFO, a link, a device, a socket, a folder).
    std::optional<std::string> not_plain() const;
    bool move_aside();
    bool write_pending();
    // Writes what is pending after a set of `what`; keeps the refusal state.
    void flush(const std::string& what);
    void read_records();
    // Says once why the records table refuses records; none is written to it again this run.
    void refuse_records(const std::string& why);
    void report(const std::string& line);

    std::string path_;
    DebugLog* log_;
    int busy_timeout_ms_;
    State state_ = State::Unread;
    std::string why_;  // SQLite's message of the last failure
    std::unique_ptr<Db> db_;
    std::map<std::string, int, std::less<>> cache_;  // the values of this run; reads never touch disk
    std::set<std::string, std::less<>> pending_;  // keys set but not yet on disk
    std::map<std::string, SavedRecord, std::less<>> records_;  // the records of this run
    std::set<std::string, std::less<>> pending_records_;
    // The records table cannot be read or refuses records (another program's
    // table, a column the game does not fill): records are kept for this run
    // only, and it is never written.
    bool records_refused_ = false;
};

// For tests only; nothing in the game uses it. Another program's connection
// to a saved-keys file (a second copy of the game, a backup tool, a hand
// edit), so that a test can hold the file locked as they would, or store
// values the game itself never writes.
class SavedKeysFileVisitor {
public:
    explicit SavedKeysFileVisitor(const std::string& path);
    ~SavedKeysFileVisitor();  // an open transaction is rolled back
    SavedKeysFileVisitor(const SavedKeysFileVisitor&) = delete;
    SavedKeysFileVisitor& operator=(const SavedKeysFileVisitor&) = delete;

    // Opens a write transaction and holds the file's lock until commit() or
    // the end of the object: `exclusive` keeps every other connection out
    // (readers too); otherwise other connections may still read, not write.
    // False (see error()) when the lock cannot be had at once.
    bool hold(bool exclusive);
    // Stores `sql_value`, an SQL literal ('text', 1.5, x'00ff', 12), under
    // `key` as it is written, inside the held transaction if there is one.
    bool put(std::string_view key, const std::string& sql_value);
    // Runs any SQL on the file (a damaged or foreign table, a hand edit).
    bool exec(const std::string& sql);
    bool commit();
    const std::string& error() const { return error_; }

private:
    struct Db;
    std::unique_ptr<Db> db_;
    std::string error_;
};

// The user's data folder: $XDG_DATA_HOME/ragdoll-rush, else ~/.local/share/ragdoll-rush.
std::string default_data_dir(const std::string& app_name);

}  // namespace platform
