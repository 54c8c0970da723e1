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

// "DARK" in PRAGMA application_id: tells a darock station file from any other SQLite database.
inline constexpr int kStationApplicationId = 0x4441524B;

// The schema version this darock writes.
inline constexpr int kStationSchemaVersion = 7;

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
        kDamaged,     // the file fails SQLite's checks, or holds a value darock never writes
        kDuplicate,   // a standing reading set of that pattern at that minute is stored
        kNotLive,     // the set to void or correct is voided or superseded already
    };

    ~StationDb();
    StationDb(const StationDb&) = delete;
    StationDb& operator=(const StationDb&) = delete;

    // Makes a new station file holding `s` and `p`; refuses a name that exists. The file is
    // made whole under a temporary name in the same directory and then linked into place,
    // so that a kill leaves either no file or the whole one.
    static std::unique_ptr<StationDb> create(const std::string& path, const Station& s, Pattern& p,
                                             Status& status, std::string& why);
    // The same with an empty station and no pattern.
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

    // One write transaction around `body`, which may call any load and store below: what it
    // reads is what the file holds while no other program can change it, and what it stores
    // goes in whole or not at all. False (nothing stored) when the body returns false or the
    // file refuses; the body's own reason can be set with refuse().
    bool write(const std::function<bool()>& body);
    // Ends a write body with a reason of the caller's.
    bool refuse(Status s, const std::string& why) { return fail(s, why); }

    // True when another program has committed a change to the file since this one last read
    // or wrote it (PRAGMA data_version): what was loaded before may be stale.
    bool changed_elsewhere();

    // Loads are checked: a station or pattern holding a value darock never writes fails with
    // kDamaged and the value named.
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
    // The same as a licence revision: when the pattern already holds reading sets, its
    // licence as it stood is kept as a revision and the new one is in force from
    // `effective` ("YYYY-MM-DDTHH:MM"; empty: now by the clock). A pattern without sets
    // takes the change from the start.
    bool store_revision(const Station& s, Pattern& p, const std::string& effective);
    // The pattern's licences, oldest first, the one stored now last, each with `effective`.
    bool load_revisions(const std::string& name, std::vector<Pattern>& out);

    // Adds a reading set whole or not at all; sets its id.
    bool add_reading(ReadingSet& r);
    // Several reading sets in one transaction: all of them or none.
    bool add_readings(std::vector<ReadingSet>& sets);
    // Reading sets of `pattern` (all patterns when empty) with since <= time < until (either
    // bound empty for none), oldest first. A set that cannot be trusted comes with its
    // `damage` said.
    bool load_readings(const std::string& pattern, const std::string& since,
                       const std::string& until, std::vector<ReadingSet>& out);
    // The time of the newest reading set of `pattern` (all patterns when empty); "" when
    // there is none.
    bool last_reading_time(const std::string& pattern, std::string& out);
    // The same sets one at a time, for output whose memory must not grow with the file; `fn`
    // returns false to stop. The blobs of verdicts are left out (verdict_json and solve_json
    // empty, damage not judged) unless `with_verdicts`.
    bool for_each_reading(const std::string& pattern, const std::string& since,
                          const std::string& until, bool with_verdicts,
                          const std::function<bool(ReadingSet&)>& fn);
    // `limit` sets of `pattern` from the `offset`-th newest on, newest first: a page of the
    // logbook.
    bool newest_readings(const std::string& pattern, int64_t offset, int limit,
                         std::vector<ReadingSet>& out);
    // All sets of `pattern` for a trend: checked as load_readings checks them, then without
    // their verdicts' blobs, which a trend works out again, so that memory stays small.
    bool trend_readings(const std::string& pattern, std::vector<ReadingSet>& out);
    // How many reading sets `pattern` has.
    bool count_readings_of(const std::string& pattern, int64_t& n);
    // How many reading sets the file holds.
    bool count_readings(int64_t& n);

    // --- Corrections and the engineer's entries -----------------------------------------
    // A reading set is never edited in place or deleted. Adding a set refuses (kDuplicate)
    // one at a pattern and minute where a standing set is stored, also within one batch.

    // Voids the standing set `id`, the void dated `when`, with its reason; kNotLive when it
    // is voided or superseded already, kNotFound when there is none.
    bool void_reading(int64_t id, const std::string& when, const std::string& reason);
    // Adds `r` as the correction of the standing set `old_id` of the same pattern, at the
    // same minute or another, and links the two both ways; all or nothing.
    bool supersede_reading(int64_t old_id, ReadingSet& r);
    // Adds an event whole; sets its id.
    bool add_event(LogEvent& e);
    // Events of `pattern` (all when empty) with since <= time < until, oldest first.
    bool load_events(const std::string& pattern, const std::string& since, const std::string& until,
                     std::vector<LogEvent>& out);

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
    // Its rows, at most `max` of them: {"ok"} for a sound file.
    bool integrity_report(int max, std::vector<std::string>& rows);

    // A consistent copy of the whole file at `copy` (which must not exist), through SQLite's
    // backup interface: made under a temporary name beside it and linked into place, taken
    // under a read lock so that another program's writes are either all in it or none.
    bool backup(const std::string& copy);

    // How many times a write ran PRAGMA quick_check first (for the tests and the bench).
    int quick_checks() const { return quick_checks_; }

  private:
    StationDb() = default;
    static std::unique_ptr<StationDb> create_file(const std::string& path, const Station* s,
                                                  Pattern* p, Status& status, std::string& why);
    bool exec(const char* sql, const char* what = nullptr);
    bool fail(Status s, const std::string& what);
    bool fail_rc(int rc, const std::string& what);
    bool begin();
    bool commit();
    void rollback();
    // A read transaction unless one (read or write) is open already; read_end() ends only
    // the one read_begin() opened.
    bool read_begin(bool& opened);
    void read_end(bool opened);
    bool check_before_write();
    bool scan_readings(const std::string& pattern, const std::string& since,
                       const std::string& until, bool with_verdicts, bool newest_first, int limit,
                       int64_t offset, const std::function<bool(ReadingSet&)>& fn);
    bool migrate(int from);
    bool put_station(const Station& s);
    bool put_pattern(Pattern& p);
    void keep_error_and_rollback();
    bool insert_reading(ReadingSet& r, int64_t pattern_id);
    bool pattern_id(const std::string& name, int64_t& id);
    bool read_full_proof(int64_t id, FullProof& out);
    static int busy_handler(void* self, int count);
    bool refuse_duplicate(const ReadingSet& r, int64_t pattern_id, int64_t except);
    bool read_corrections(std::vector<ReadingSet>& sets);
    bool keep_revision(const Pattern& p, std::string& effective);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
    Status last_ = Status::kOk;
    bool read_only_ = false;
    int busy_timeout_ms_ = 10000;
    bool waited_ = false;
    bool in_write_ = false;
    bool checked_ = false;      // quick_check passed in this process
    int64_t data_version_ = 0;  // PRAGMA data_version when last checked
    int64_t seen_version_ = 0;  // PRAGMA data_version when changed_elsewhere() last looked
    int quick_checks_ = 0;
    std::function<void()> wait_notice_;
};

const char* describe(StationDb::Status s);

// The words of an event kind ("adjustment", "sta", "maintenance", "note") and back; false
// for any other word.
const char* event_kind_name(EventKind k);
bool event_kind_of(const std::string& word, EventKind& k);

}  // namespace darock
