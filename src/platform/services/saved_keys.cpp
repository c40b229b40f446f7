/*
 * Keeps whole-number keys and records of float samples, either in memory alone or in an SQLite
 * file. The file is read into maps once, at construction, and reads are answered from those maps.
 * A change goes into its map first, then its name is queued, and flush() tries to write the whole
 * queue; after a failure the queue stays for the next change. A file that could not be read is not
 * written during that run, and trouble with the records table is kept apart so that the keys are
 * still saved. A separate visitor class works on such a file through a connection of its own.
 */
#include "platform/services/saved_keys.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/services/debug_log.h"
#include "plain_file.h"

namespace platform {

int MemorySavedKeys::get(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void MemorySavedKeys::set(std::string_view key, int value) { values_[std::string(key)] = value; }

// The test both stores make before keeping a record, and the file's reader before accepting one.
// An empty sample list passes. SQLite would store a NaN value as NULL, which the NOT NULL column
// refuses.
bool record_is_finite(const SavedRecord& record) {
    if (!std::isfinite(record.value)) return false;
    for (float f : record.samples)
        if (!std::isfinite(f)) return false;
    return true;
}

std::optional<SavedRecord> MemorySavedKeys::record(std::string_view name) const {
    auto it = records_.find(name);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

bool MemorySavedKeys::set_record(std::string_view name, const SavedRecord& record) {
    // A refused record leaves the earlier one of that name in place.
    if (!record_is_finite(record)) return false;
    records_[std::string(name)] = record;
    return true;
}

struct SqliteSavedKeys::Db {
    sqlite3* handle = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* upsert_record = nullptr;
    // Statements go before the connection: sqlite3_close refuses to close while one is still
    // unfinalized.
    ~Db() {
        if (upsert) sqlite3_finalize(upsert);
        if (upsert_record) sqlite3_finalize(upsert_record);
        if (handle) sqlite3_close(handle);
    }
};

namespace {

// A stored value as the log shows it: text and numbers as they are, blobs in hex.
std::string shown(sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) == SQLITE_BLOB) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
        static const char kHex[] = "0123456789abcdef";
        std::string out = "x'";
        // Two digits to a byte, high half first: the bytes 1f 00 show as x'1f00'.
        for (int i = 0; i < sqlite3_column_bytes(row, column); ++i) {
            out += kHex[bytes[i] >> 4];
            out += kHex[bytes[i] & 15];
        }
        return out + "'";
    }
    // SQLite gives a null pointer for NULL, which a std::string cannot be made from.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? text : "NULL";
}

// The files beside a save that SQLite may open: its rollback journal, and
// the write-ahead log and its index of a file another program set to WAL.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

// SQLite's own file system with one check in front of every open: the file
// (the save, or a journal made at each write) must be a plain file or not be
// there yet. A FIFO there would hold the game up at the open; a link is
// refused by SQLite itself (O_NOFOLLOW, and SQLITE_OPEN_NOFOLLOW for the
// save), a device here.
int open_plain_only(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    // The default file system is called with its own structure, not with the copy that carries
    // this function.
    auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    // `name` is null when SQLite opens a temporary file, which has no path to look at.
    if (name && plain_file::other_kind(name)) {
        // Null methods tell SQLite that nothing was opened, so it does not call xClose on this
        // file.
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return base->xOpen(base, name, file, flags, out_flags);
}

const char* plain_files_vfs() {
    // Registered once, at the first call. SQLite keeps the pointer, so the structure is static
    // too. It is a copy of the default one with only the open replaced, and it is not made the
    // default, so connections that do not name it are unaffected.
    static const char* const name = [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs = *base;
        vfs.zName = "ragdoll-rush-plain-files";
        vfs.pAppData = base;
        vfs.xOpen = open_plain_only;
        sqlite3_vfs_register(&vfs, /*makeDflt=*/0);
        return vfs.zName;
    }();
    return name;
}

// The save's name with its folder's links resolved: the folder may be a link
// (a home moved to another disk), the save file itself may not, and
// SQLITE_OPEN_NOFOLLOW refuses a link anywhere in the name it is given.
std::string with_real_folder(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty() || path == ":memory:") return path;  // no file: a test's or a fuzzer's store
    std::error_code ec;
    const fs::path given(path);
    // A bare file name has no parent, so the current folder stands in. With /home/p a link to
    // /disk/p, /home/p/save becomes /disk/p/save. If the folder cannot be resolved, the path is
    // used as given and the open reports what is wrong.
    const fs::path folder = fs::canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), ec);
    return ec ? path : (folder / given.filename()).string();
}

}  // namespace

// Only a successful open leads to Saving; the other outcomes are reported and leave `state_` as it
// began. Only a damaged file is moved and tried again, and only once: one that is busy, refused or
// merely failing to open may hold good progress.
SqliteSavedKeys::SqliteSavedKeys(std::string path, DebugLog* log, int busy_timeout_ms)
    : path_(std::move(path)), log_(log), busy_timeout_ms_(busy_timeout_ms) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error is not looked at here: if the folder is still missing, the open below fails and is
    // reported.
    if (auto dir = fs::path(path_).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
    switch (open(true)) {
        case Opened::Ready: state_ = State::Saving; return;
        case Opened::Busy:
            report("saved keys: " + path_ + " is in use by another program (" + why_ +
                   "); this run starts from defaults and its progress is not saved");
            return;
        case Opened::Failed:
            report("saved keys: " + path_ + " cannot be opened (" + why_ +
                   "); this run starts from defaults and its progress is not saved");
            return;
        case Opened::Refused:
            report("saved keys: " + why_ +
                   "; the save is left as it is, this run starts from defaults and its progress is not saved");
            return;
        case Opened::Damaged: break;
    }
    // Damaged: moved aside, and a fresh file in its place.
    if (!move_aside()) return;  // reported; the file stays as it is
    if (open(true) == Opened::Ready) {
        state_ = State::Saving;
        return;
    }
    // Closes the connection that was of no use.
    db_.reset();
    report("saved keys: " + path_ + " cannot be written (" + why_ + "); keys are kept for this run only");
}

SqliteSavedKeys::~SqliteSavedKeys() = default;

void SqliteSavedKeys::report(const std::string& line) {
    if (log_) log_->write(line);
}

std::optional<std::string> SqliteSavedKeys::not_plain() const {
    // Looked at, not opened: closing a descriptor of the save would drop the
    // locks SQLite holds on it in this process.
    if (auto kind = plain_file::other_kind(path_)) return path_ + " is " + *kind + ", not a plain file";
    // SQLite opens these by itself beside the save, so they are held to the same rule.
    for (const char* side : kSideFiles) {
        if (auto kind = plain_file::other_kind(path_ + side)) return path_ + side + " is " + *kind + ", not a plain file";
    }
    return std::nullopt;
}

// Ready means that `db_` has its statement for keys prepared; otherwise `why_` holds the reason.
// `read_values` is true at construction only. A reopening after a failed write passes false,
// because the maps are then newer than the file and reading would lose the unsaved changes.
SqliteSavedKeys::Opened SqliteSavedKeys::open(bool read_values) {
    // Replacing `db_` closes any earlier connection before the new one is opened.
    db_ = std::make_unique<Db>();
    if (auto odd = not_plain()) {
        why_ = *odd;
        return Opened::Refused;
    }
    sqlite3* h = nullptr;
    const int opened = sqlite3_open_v2(with_real_folder(path_).c_str(), &h,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                       plain_files_vfs());
    // Kept even when the open failed: SQLite usually gives a handle then too, needed for the
    // message and still to be closed.
    db_->handle = h;
    // Turns an SQLite code into an outcome. The path is looked at again, since something odd put
    // there after the first look explains the failure better than SQLite's message, and must count
    // as Refused, not as damage to be moved aside.
    auto failed = [&](int rc) {
        why_ = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
        if (auto odd = not_plain()) {
            why_ = *odd;
            return Opened::Refused;
        }
        // Extended codes keep the basic one in the low byte: 517, a form of busy, & 0xff gives 5,
        // SQLITE_BUSY.
        switch (rc & 0xff) {
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB: return Opened::Damaged;
            case SQLITE_BUSY:
            case SQLITE_LOCKED: return Opened::Busy;
            default: return Opened::Failed;
        }
    };
    if (opened != SQLITE_OK) return failed(opened);
    sqlite3_extended_result_codes(h, 1);
    // Another program's lock is waited for this long before a statement gives up.
    sqlite3_busy_timeout(h, busy_timeout_ms_);
    // FULL: a write is on disk when the statement returns.
    const char* setup =
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS saved_keys (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, value REAL NOT NULL, samples BLOB);";
    // SQLite does not read the file until a statement needs it, so a damaged or locked save often
    // shows here rather than at the open. IF NOT EXISTS leaves a table of another shape as it is.
    if (int rc = sqlite3_exec(h, setup, nullptr, nullptr, nullptr); rc != SQLITE_OK) return failed(rc);
    if (read_values) {
        sqlite3_stmt* check = nullptr;
        if (int rc = sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &check, nullptr); rc != SQLITE_OK)
            return failed(rc);
        // The check gives the single row "ok" or rows naming faults, of which the first is enough.
        // Its text is copied before the statement is finalized, because SQLite's pointer ends with
        // it.
        const int rc = sqlite3_step(check);
        std::string verdict = rc == SQLITE_ROW ? shown(check, 0) : "";
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW) return failed(rc);
        if (verdict != "ok") {
            why_ = "integrity check: " + verdict;
            return Opened::Damaged;
        }
        sqlite3_stmt* read = nullptr;
        if (int rc = sqlite3_prepare_v2(h, "SELECT key, value FROM saved_keys", -1, &read, nullptr); rc != SQLITE_OK)
            return failed(rc);
        // Filled aside and moved into `cache_` only once every row was read, so a read that breaks
        // off leaves no half set of keys. The lines about odd values wait for the same reason.
        std::map<std::string, int, std::less<>> values;
        std::vector<std::string> odd;
        int step;
        while ((step = sqlite3_step(read)) == SQLITE_ROW) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
            // A table that already existed may lack the NOT NULL of the one made here.
            if (!k) continue;
            const sqlite3_int64 v = sqlite3_column_int64(read, 1);
            // SQLite integers have 64 bits: 3000000000 is one, but is reported here rather than
            // wrapped into an int.
            if (sqlite3_column_type(read, 1) == SQLITE_INTEGER && v >= INT_MIN && v <= INT_MAX) {
                values[k] = static_cast<int>(v);
            } else {
                odd.push_back("saved keys: " + path_ + ": key '" + k + "' holds " + shown(read, 1) +
                              ", which is not a saved integer; it reads as never written");
            }
        }
        sqlite3_finalize(read);
        if (step != SQLITE_DONE) return failed(step);
        cache_ = std::move(values);
        for (const auto& line : odd) report(line);
        read_records();
    }
    // Inserts a new key or replaces the value of an old one. Preparing it also tests that the
    // table has these columns and a unique key; if not, the open fails.
    const int rc = sqlite3_prepare_v2(h,
                                      "INSERT INTO saved_keys(key, value) VALUES(?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                      -1, &db_->upsert, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    // A failure here does not fail the open: the keys can be saved without the records.
    if (!records_refused_ &&
        sqlite3_prepare_v2(h,
                           "INSERT INTO records(key, value, samples) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value, samples = excluded.samples",
                           -1, &db_->upsert_record, nullptr) != SQLITE_OK) {
        report("saved keys: " + path_ + ": the records table cannot be written (" + sqlite3_errmsg(h) +
               "); records are kept for this run only");
        records_refused_ = true;
    }
    return Opened::Ready;
}

// Does not fail the open. If the table cannot be read to its end, records start empty and
// `records_refused_` keeps this run from writing to it; single odd rows are only reported and
// skipped.
void SqliteSavedKeys::read_records() {
    sqlite3* h = db_->handle;
    records_.clear();
    records_refused_ = false;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT key, value, samples FROM records", -1, &read, nullptr) != SQLITE_OK) {
        report("saved keys: " + path_ + ": the records table cannot be read (" + sqlite3_errmsg(h) +
               "); records start empty and this run does not write over it");
        records_refused_ = true;
        return;
    }
    int step;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        if (!k) continue;
        // Both types are taken before any value is read, because a converting read can leave
        // SQLite's type answer undefined.
        const int value_type = sqlite3_column_type(read, 1);
        const int samples_type = sqlite3_column_type(read, 2);
        SavedRecord r;
        bool ok = value_type == SQLITE_FLOAT || value_type == SQLITE_INTEGER;
        r.value = sqlite3_column_double(read, 1);
        if (ok && samples_type == SQLITE_BLOB) {
            const int bytes = sqlite3_column_bytes(read, 2);
            // Samples are stored as raw floats: with 4-byte floats 12 bytes are 3 samples, and 10
            // bytes are no record.
            ok = bytes % static_cast<int>(sizeof(float)) == 0;
            if (ok) {
                r.samples.resize(static_cast<std::size_t>(bytes) / sizeof(float));
                // Copied by bytes, as SQLite's pointer need not be aligned for floats. An empty
                // blob gives a null pointer, which memcpy must not be handed.
                if (bytes > 0) std::memcpy(r.samples.data(), sqlite3_column_blob(read, 2), static_cast<std::size_t>(bytes));
            }
        } else if (samples_type != SQLITE_NULL) {
            ok = false;
        }
        if (ok && record_is_finite(r)) {
            records_[k] = std::move(r);
        } else {
            // A blob is described by its length only, so that a long record does not fill the log.
            const std::string what = samples_type == SQLITE_BLOB || samples_type == SQLITE_NULL
                                         ? shown(read, 1) + " with " + std::to_string(sqlite3_column_bytes(read, 2)) +
                                               " bytes of samples"
                                         : shown(read, 1) + " with samples " + shown(read, 2);
            report("saved keys: " + path_ + ": record '" + k + "' holds " + what +
                   ", which is not a saved record; it reads as never written");
        }
    }
    sqlite3_finalize(read);
    if (step != SQLITE_DONE) {
        report("saved keys: " + path_ + ": the records table cannot be read (" + sqlite3_errmsg(h) +
               "); records start empty and this run does not write over it");
        // Rows were added as they came, so those read before the fault have to go.
        records_.clear();
        records_refused_ = true;
    }
}

// Returns true only when the path is free for a fresh file. On false the reason is already
// reported, and the constructor stops without trying again.
bool SqliteSavedKeys::move_aside() {
    namespace fs = std::filesystem;
    // The connection is closed first, so that SQLite has nothing open under the names about to
    // change.
    db_.reset();
    std::error_code ec;
    fs::path aside = path_ + ".damaged";
    // Tries .damaged, then .damaged.1, .damaged.2 and so on, and so keeps earlier damaged saves. A
    // name whose journal still exists is passed over too, or that journal would end up beside a
    // file it does not belong to.
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside.string() + "-journal", ec); ++n)
        aside = path_ + ".damaged." + std::to_string(n);
    fs::rename(path_, aside, ec);
    if (ec) {
        report("saved keys: " + path_ + " could not be read (" + why_ + ") and could not be moved aside (" +
               ec.message() + "); it is left as it is, this run starts from defaults and its progress is not saved");
        return false;
    }
    // Its journal goes with it: it belongs to the damaged file, not to a fresh one.
    for (const char* side : {"-journal", "-wal"}) {
        if (!fs::exists(path_ + side, ec)) continue;
        fs::rename(path_ + side, aside.string() + side, ec);
        // Stops here rather than making a fresh save next to a journal left from the old one,
        // which SQLite could apply to it. `side + 1` leaves out the dash in the message.
        if (ec) {
            report("saved keys: " + path_ + " could not be read (" + why_ + "); moved to " + aside.string() +
                   ", but its " + (side + 1) + " could not be moved (" + ec.message() +
                   "); this run starts from defaults and its progress is not saved");
            return false;
        }
    }
    report("saved keys: " + path_ + " could not be read (" + why_ + "); moved to " + aside.string() +
           " and starting from defaults");
    // Values may have been read before the damage showed; the fresh file starts without them.
    cache_.clear();
    records_.clear();
    return true;
}

int SqliteSavedKeys::get(std::string_view key, int fallback) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? fallback : it->second;
}

void SqliteSavedKeys::set(std::string_view key, int value) {
    // Stored before any writing, so get() answers with the new value even if the file refuses it.
    cache_[std::string(key)] = value;
    if (state_ == State::Unread) return;  // never written over a file this run could not read
    // Only the name is queued; the value is looked up at the write. A key changed three times
    // while writes fail is written once they work with its last value.
    pending_.insert(std::string(key));
    flush(std::string(key));
}

std::optional<SavedRecord> SqliteSavedKeys::record(std::string_view name) const {
    auto it = records_.find(name);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

// True only when the record has reached the file. After a failed write it returns false, yet the
// record stays queued and goes with the next change; a record that is not finite is dropped
// altogether.
bool SqliteSavedKeys::set_record(std::string_view name, const SavedRecord& record) {
    if (!record_is_finite(record)) return false;
    records_[std::string(name)] = record;
    if (state_ == State::Unread || records_refused_) return false;  // kept for this run only
    pending_records_.insert(std::string(name));
    flush("record " + std::string(name));
    return state_ == State::Saving && !records_refused_;
}

// Holds for the rest of the run, since only the reading at construction clears the flag. The
// records stay readable from memory.
void SqliteSavedKeys::refuse_records(const std::string& why) {
    report("saved keys: " + path_ + ": the records table refuses records (" + why +
           "); records are kept for this run only, and the keys are saved as before");
    records_refused_ = true;
    pending_records_.clear();
}

// Reports only when the state changes: ten failed writes in a row give one line, and the first
// that works gives another. `what` serves the message alone, as the whole queue is written.
void SqliteSavedKeys::flush(const std::string& what) {
    const bool was_refusing = state_ == State::Refusing;
    if (write_pending()) {
        state_ = State::Saving;
        if (was_refusing) report("saved keys: saving to " + path_ + " works again; the values kept meanwhile are written");
        return;
    }
    if (!was_refusing) {
        report("saved keys: progress is not being saved to " + path_ + ": could not write '" + what + "' (" + why_ +
               "); the values are kept for this run and written at the next change");
    }
    state_ = State::Refusing;
}

// Returns true only when everything queued is in the file, and empties the queues only then. On
// any failure they stay whole, so the next call writes it all again.
bool SqliteSavedKeys::write_pending() {
    // After a refusal the connection is opened afresh: one opened on a
    // read-only file stays read-only even once the file is writable again.
    if (state_ == State::Refusing || !db_ || !db_->upsert) {
        if (open(false) != Opened::Ready) return false;
    }
    sqlite3* h = db_->handle;
    auto fail = [&] {
        // The message is taken before the calls below, which replace it.
        why_ = not_plain().value_or(sqlite3_errmsg(h));
        sqlite3_reset(db_->upsert);
        // Autocommit is off only inside a transaction. SQLite ends one by itself on some errors,
        // and a ROLLBACK would then fail.
        if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // Everything kept meanwhile goes in one transaction with the new value.
    if (records_refused_) pending_records_.clear();
    // A single statement is a transaction of its own. For several, BEGIN IMMEDIATE takes the write
    // lock at the start, so another program's lock shows before any row is written.
    const bool several = pending_.size() + pending_records_.size() > 1;
    if (several && sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    for (const std::string& key : pending_) {
        sqlite3_reset(db_->upsert);
        sqlite3_bind_text(db_->upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // Looked up without a test: set() stores a key before queueing it, and nothing removes
        // keys from `cache_` after construction. The same holds for the records below.
        sqlite3_bind_int(db_->upsert, 2, cache_.find(key)->second);
        if (sqlite3_step(db_->upsert) != SQLITE_DONE) return fail();
    }
    for (const std::string& key : pending_records_) {
        const SavedRecord& r = records_.find(key)->second;
        // Not null here: when it could not be prepared, `records_refused_` is set and the queue of
        // records was emptied above.
        sqlite3_stmt* st = db_->upsert_record;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 2, r.value);
        if (r.samples.empty()) {
            sqlite3_bind_null(st, 3);
        } else {
            sqlite3_bind_blob(st, 3, r.samples.data(), static_cast<int>(r.samples.size() * sizeof(float)),
                              SQLITE_TRANSIENT);
        }
        // The row count and the message are taken at once, before the reset and later calls can
        // change them. An upsert that works counts one row, whether inserted or replaced.
        const int rc = sqlite3_step(st);
        const int changed = sqlite3_changes(h);
        const std::string message = sqlite3_errmsg(h);
        sqlite3_reset(st);
        if (rc == SQLITE_DONE && changed == 1) continue;
        // The table refuses the row itself (a column the game does not
        // fill, a trigger, a table reshaped meanwhile), or takes it and keeps
        // nothing: no later write takes it either, and a refused record must
        // not hold the keys up with it. Anything else (locked, full,
        // read-only) refuses the whole write for now, as for a key.
        const int code = rc & 0xff;
        if (rc != SQLITE_DONE && code != SQLITE_CONSTRAINT && code != SQLITE_MISMATCH && code != SQLITE_ERROR)
            return fail();
        // Keys already written in this transaction are undone with it. They are still in
        // `pending_`, so the call below writes them again.
        sqlite3_reset(db_->upsert);
        if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        refuse_records(rc == SQLITE_DONE ? "a record written is not there" : message);
        // Goes no deeper than this: refuse_records has emptied the queue of records, so the second
        // pass cannot come back here. With no keys queued either, it writes nothing and returns
        // true.
        return write_pending();  // the keys, without the records
    }
    // A COMMIT can fail as well, for instance on a full disk; fail() then rolls back if the
    // transaction is still open.
    if (several && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    sqlite3_reset(db_->upsert);
    pending_.clear();
    pending_records_.clear();
    return true;
}

bool SqliteSavedKeys::saved() const { return state_ == State::Saving; }

// `cache_` has a comparator that takes a string_view and so is another map type; the pairs are
// copied into a plain map.
std::map<std::string, int> SqliteSavedKeys::all() const { return {cache_.begin(), cache_.end()}; }

// ---------------------------------------------------------------- for tests

struct SavedKeysFileVisitor::Db {
    sqlite3* handle = nullptr;
    ~Db() {
        if (handle) sqlite3_close(handle);
    }
};

// Opens with SQLite's default file system and sets no busy timeout, so a command that meets a lock
// fails at once. The handle is kept on failure too, for the message here and the closing later.
SavedKeysFileVisitor::SavedKeysFileVisitor(const std::string& path) : db_(std::make_unique<Db>()) {
    if (sqlite3_open_v2(path.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        error_ = path + ": " + sqlite3_errmsg(db_->handle);
}

// What was held or put without a commit is undone before the connection closes.
SavedKeysFileVisitor::~SavedKeysFileVisitor() {
    if (db_->handle && !sqlite3_get_autocommit(db_->handle)) sqlite3_exec(db_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

// `error_` keeps the last failure and is not cleared by a later success. The message is SQLite's
// memory and goes back through sqlite3_free, which accepts null.
bool SavedKeysFileVisitor::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_->handle, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error_ = sql + ": " + (message ? message : sqlite3_errmsg(db_->handle));
    sqlite3_free(message);
    return false;
}

// Immediate keeps other writers out; exclusive, with a rollback journal, keeps readers out as
// well. The lock lasts until commit() or destruction.
bool SavedKeysFileVisitor::hold(bool exclusive) { return exec(exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE"); }

// The key is quoted, with it's becoming 'it''s', but the value goes in as SQL. That lets a caller
// store what set() cannot, such as x'00' or 3000000000.
bool SavedKeysFileVisitor::put(std::string_view key, const std::string& sql_value) {
    std::string quoted = "'";
    for (char ch : key) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    quoted += "'";
    return exec("CREATE TABLE IF NOT EXISTS saved_keys (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                "INSERT OR REPLACE INTO saved_keys(key, value) VALUES(" +
                quoted + ", " + sql_value + ")");
}

bool SavedKeysFileVisitor::commit() { return exec("COMMIT"); }

// ---------------------------------------------------------------- the data folder

std::string default_data_dir(const std::string& app_name) {
    // A variable set to nothing counts as not set. With HOME as /home/p and the name game, the
    // result is /home/p/.local/share/game; with neither variable it is a folder under the current
    // one.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + app_name;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/" + app_name;
    return "./" + app_name + "-data";
}

}  // namespace platform
