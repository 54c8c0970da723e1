// The station file: one SQLite database per station. This module is the only code that sees
// SQL. Every change is one transaction with synchronous=FULL, so a power cut leaves either the
// whole change or none of it; the schema version is PRAGMA user_version and older files are
// migrated when they are opened for writing; foreign keys are on; every value goes in through a
// bound parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/proof.h"
#include "model/station.h"

struct sqlite3;

namespace darock {

// The schema version this darock writes.
inline constexpr int kStationSchemaVersion = 5;

// True when the file starts with the SQLite header: a station file rather than an array data
// file. Reads 16 bytes; false for anything unreadable.
bool is_station_file(const std::string& path);

class StationDb {
  public:
    enum class Status {
        kOk,
        kCannotOpen,  // no such file, no permission, or (for create) the file exists
        kNotStation,  // a file that is no darock station file, or one from a newer darock
        kBusy,        // another program holds the lock longer than we wait
        kReadOnly,    // a change asked of a file opened read-only
        kNotFound,    // no such pattern
        kFailed,      // SQLite refused (disk full, I/O error, a constraint)
    };

    ~StationDb();
    StationDb(const StationDb&) = delete;
    StationDb& operator=(const StationDb&) = delete;

    // Makes a new station file; refuses a name that exists.
    static std::unique_ptr<StationDb> create(const std::string& path, Status& status,
                                             std::string& why);
    // Opens a station file: read-write when the file and its directory may be written (an
    // older schema is then migrated), otherwise read-only.
    static std::unique_ptr<StationDb> open(const std::string& path, Status& status,
                                           std::string& why);

    bool read_only() const { return read_only_; }
    const std::string& path() const { return path_; }
    // Why the last call failed, in words for a message.
    const std::string& error() const { return error_; }
    Status last_status() const { return last_; }

    // Called once while a change waits for another program's lock, so that the user sees why
    // nothing happens; the wait itself is SQLite's busy timeout (blocking sleeps).
    void on_wait(std::function<void()> notice) { wait_notice_ = std::move(notice); }
    void set_busy_timeout_ms(int ms);

    bool load_station(Station& out);

    // Pattern names in the order they were made; the first is the one a start opens.
    bool pattern_names(std::vector<std::string>& out);
    // Loads the pattern called `name` whole; kNotFound when there is none.
    bool load_pattern(const std::string& name, Pattern& out);
    // Stores a pattern whole under its name (a new one, or replacing towers, MPs,
    // tolerances and augmentations of the one of that name; its reading sets stay).
    bool store_pattern(Pattern& p);
    // The station and one pattern in one transaction.
    bool store(const Station& s, Pattern& p);

    // Adds a reading set whole or not at all; sets its id.
    bool add_reading(ReadingSet& r);
    // Several reading sets in one transaction: all of them or none.
    bool add_readings(std::vector<ReadingSet>& sets);
    // Reading sets of `pattern` (all patterns when empty) with since <= time < until (either
    // bound empty for none), oldest first.
    bool load_readings(const std::string& pattern, const std::string& since,
                       const std::string& until, std::vector<ReadingSet>& out);
    // The time of the newest reading set of `pattern` (all patterns when empty); "" when
    // there is none.
    bool last_reading_time(const std::string& pattern, std::string& out);
    // How many reading sets the file holds.
    bool count_readings(int64_t& n);

    // The full proof in force for `pattern`: kNotFound when it has none.
    bool load_full_proof(const std::string& pattern, FullProof& out);
    // A full proof by its id (one in force or one replaced).
    bool load_full_proof_by_id(int64_t id, FullProof& out);
    // Stores `fp` as the full proof in force for fp.pattern; the one it replaces is kept,
    // dated `now`. Sets fp.id and fp.imported (= now).
    bool store_full_proof(FullProof& fp, const std::string& now);
    // The pattern's full proofs, newest first, without their radials.
    bool full_proof_history(const std::string& pattern, std::vector<FullProof>& out);
    // Adds a partial proof session whole; sets its id.
    bool add_partial_proof(PartialProof& pp);
    // The partial proofs of `pattern` (all patterns when empty), oldest first.
    bool load_partial_proofs(const std::string& pattern, std::vector<PartialProof>& out);

    // PRAGMA integrity_check's first row ("ok" for a sound file).
    std::string integrity_check();

  private:
    StationDb() = default;
    bool exec(const char* sql);
    bool fail(Status s, const std::string& what);
    bool begin();
    bool commit();
    void rollback();
    bool migrate(int from);
    bool put_station(const Station& s);
    bool put_pattern(Pattern& p);
    void keep_error_and_rollback();
    bool insert_reading(ReadingSet& r, int64_t pattern_id);
    bool pattern_id(const std::string& name, int64_t& id);
    bool read_full_proof(int64_t id, FullProof& out);
    static int busy_handler(void* self, int count);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
    Status last_ = Status::kOk;
    bool read_only_ = false;
    int busy_timeout_ms_ = 10000;
    bool waited_ = false;
    std::function<void()> wait_notice_;
};

const char* describe(StationDb::Status s);

}  // namespace darock
