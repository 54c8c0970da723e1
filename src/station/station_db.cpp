/*
 * Keeps a station's licence, reading sets, corrections, events and proofs of performance in one
 * SQLite file. Opening checks the file's header, application id and schema version and migrates an
 * older schema; a new file is built whole under a temporary name and then linked into place.
 * Changes run between begin() and commit(), or inside write(), where nested begins, commits and
 * rollbacks do nothing, so that several steps stand or fall together. A failure is kept in last_
 * and error_, which have to outlive the rollback that follows it. Licence values read back pass a
 * fault check before a caller gets them.
 */
#include "station/station_db.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "console/safe_text.h"
#include "insight/solver_json.h"
#include "station/stored_values.h"
#include "station/verdict.h"

namespace darock {

namespace {

// Marks a file as this program's own: migrate() writes it to the header, and open() refuses a file
// that carries another.
constexpr int kApplicationId = kStationApplicationId;

// migrations[v] takes a file from schema version v to v + 1. Version 0 is an empty database.
// Never edit a step once released: add a new one.
const char* const kMigrations[kStationSchemaVersion] = {
    // 0 -> 1: the station, its patterns with towers, MPs and tolerances, the reading sets.
    R"sql(
CREATE TABLE station (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  call_sign TEXT NOT NULL DEFAULT '',
  freq_khz REAL,
  location TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
);
INSERT INTO station (id) VALUES (1);
CREATE TABLE pattern (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  location TEXT NOT NULL DEFAULT '',
  tol_ratio_pct REAL NOT NULL DEFAULT 5,
  tol_phase_deg REAL NOT NULL DEFAULT 3,
  var_ratio_pct REAL NOT NULL DEFAULT 15,
  var_phase_deg REAL NOT NULL DEFAULT 10,
  var_mp_pct REAL NOT NULL DEFAULT 125
);
CREATE TABLE tower (
  pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 6),
  fld REAL NOT NULL, ph REAL NOT NULL, az REAL NOT NULL, sp REAL NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0,
  monitor_ratio REAL,
  monitor_phase REAL,
  PRIMARY KEY (pattern_id, n)
);
CREATE TABLE mp (
  pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 10),
  bearing REAL NOT NULL,
  reference REAL NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0,
  description TEXT NOT NULL DEFAULT '',
  limit_mv_m REAL,
  PRIMARY KEY (pattern_id, n)
);
CREATE TABLE reading_set (
  id INTEGER PRIMARY KEY,
  pattern_id INTEGER NOT NULL REFERENCES pattern(id),
  time TEXT NOT NULL,
  common_point_a REAL,
  note TEXT NOT NULL DEFAULT '',
  verdict TEXT NOT NULL,
  verdict_json TEXT NOT NULL,
  solve_json TEXT
);
CREATE INDEX reading_set_time ON reading_set (time);
CREATE TABLE mp_reading (
  set_id INTEGER NOT NULL REFERENCES reading_set(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 10),
  field REAL NOT NULL,
  PRIMARY KEY (set_id, n)
);
CREATE TABLE tower_reading (
  set_id INTEGER NOT NULL REFERENCES reading_set(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 6),
  ratio REAL,
  phase REAL,
  PRIMARY KEY (set_id, n)
);
)sql",
    // 1 -> 2: what the licensed pattern needs beyond the horizontal plane: power, loss and
    // theoretical RMS per pattern, heights and forms per tower, augmentations.
    R"sql(
ALTER TABLE pattern ADD COLUMN power_kw REAL;
ALTER TABLE pattern ADD COLUMN loss_ohms REAL NOT NULL DEFAULT 1;
ALTER TABLE pattern ADD COLUMN rms_mv_m REAL;
ALTER TABLE tower ADD COLUMN height_deg REAL;
ALTER TABLE tower ADD COLUMN kind TEXT NOT NULL DEFAULT 'plain'
  CHECK (kind IN ('plain', 'top', 'sect'));
ALTER TABLE tower ADD COLUMN a REAL;
ALTER TABLE tower ADD COLUMN b REAL;
ALTER TABLE tower ADD COLUMN c REAL;
ALTER TABLE tower ADD COLUMN d REAL;
CREATE TABLE augmentation (
  pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL,
  centre_deg REAL NOT NULL,
  span_deg REAL NOT NULL,
  value_mv_m REAL NOT NULL,
  PRIMARY KEY (pattern_id, n)
);
)sql",
    // 2 -> 3: the field meter's accuracy, for the solver's verdict of each new set.
    R"sql(
ALTER TABLE station ADD COLUMN meter_accuracy_pct REAL NOT NULL DEFAULT 2;
)sql",
    // 3 -> 4: each tower's equivalent radius, for the moment-method model.
    R"sql(
ALTER TABLE tower ADD COLUMN radius_m REAL;
)sql",
    // 4 -> 5: corrections that keep history (a void with its time and reason, a set that
    // supersedes another, linked both ways) and the engineer's own dated events.
    R"sql(
ALTER TABLE reading_set ADD COLUMN void_time TEXT;
ALTER TABLE reading_set ADD COLUMN void_reason TEXT;
ALTER TABLE reading_set ADD COLUMN supersedes INTEGER REFERENCES reading_set(id);
ALTER TABLE reading_set ADD COLUMN superseded_by INTEGER REFERENCES reading_set(id);
CREATE INDEX reading_set_pattern_time ON reading_set (pattern_id, time);
CREATE TABLE event (
  id INTEGER PRIMARY KEY,
  pattern_id INTEGER NOT NULL REFERENCES pattern(id),
  time TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('adjustment', 'sta', 'maintenance', 'note')),
  tower INTEGER CHECK (tower IS NULL OR tower BETWEEN 1 AND 6),
  quantity TEXT CHECK (quantity IS NULL OR quantity IN ('ratio', 'phase')),
  from_value REAL,
  to_value REAL,
  note TEXT NOT NULL DEFAULT ''
);
CREATE INDEX event_time ON event (pattern_id, time);
-- Licence revisions: a pattern row whose revision_of names the pattern it was, with its
-- towers, MPs and augmentations, copied whole (every column, whatever later steps add).
ALTER TABLE pattern ADD COLUMN effective TEXT NOT NULL DEFAULT '';
ALTER TABLE pattern ADD COLUMN revision_of INTEGER REFERENCES pattern(id);
)sql",
    // 5 -> 6: the proofs of performance: each pattern's full proofs (the one in force and the
    // ones it replaced) with their radials and points, and the partial proof sessions.
    R"sql(
CREATE TABLE full_proof (
  id INTEGER PRIMARY KEY,
  pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  imported TEXT NOT NULL,
  replaced TEXT,
  source TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX full_proof_in_force ON full_proof (pattern_id) WHERE replaced IS NULL;
CREATE TABLE full_proof_radial (
  proof_id INTEGER NOT NULL REFERENCES full_proof(id) ON DELETE CASCADE,
  n INTEGER NOT NULL,
  bearing_deg REAL NOT NULL,
  inverse_field_mv_m REAL NOT NULL,
  nd_inverse_field_mv_m REAL,
  PRIMARY KEY (proof_id, n)
);
CREATE TABLE full_proof_point (
  proof_id INTEGER NOT NULL,
  radial INTEGER NOT NULL,
  n INTEGER NOT NULL,
  point TEXT NOT NULL DEFAULT '',
  distance_km REAL NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  directional_mv_m REAL NOT NULL,
  nondirectional_mv_m REAL,
  mp INTEGER CHECK (mp BETWEEN 1 AND 10),
  PRIMARY KEY (proof_id, radial, n),
  FOREIGN KEY (proof_id, radial) REFERENCES full_proof_radial(proof_id, n) ON DELETE CASCADE
);
CREATE TABLE partial_proof (
  id INTEGER PRIMARY KEY,
  pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  full_proof_id INTEGER NOT NULL REFERENCES full_proof(id),
  time TEXT NOT NULL,
  method INTEGER NOT NULL CHECK (method IN (1, 2)),
  average TEXT NOT NULL CHECK (average IN ('arithmetic', 'log'))
);
CREATE TABLE partial_proof_point (
  session_id INTEGER NOT NULL REFERENCES partial_proof(id) ON DELETE CASCADE,
  n INTEGER NOT NULL,
  bearing_deg REAL NOT NULL,
  distance_km REAL NOT NULL,
  directional_mv_m REAL NOT NULL,
  nondirectional_mv_m REAL,
  point TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (session_id, n)
);
)sql",
    // 6 -> 7: the antenna monitor's accuracy, and each pattern's licensed common-point current
    // and monitor reference tower, for the solver's verdict of the whole set.
    R"sql(
ALTER TABLE station ADD COLUMN monitor_ratio_acc_pct REAL NOT NULL DEFAULT 1;
ALTER TABLE station ADD COLUMN monitor_phase_acc_deg REAL NOT NULL DEFAULT 0.5;
ALTER TABLE pattern ADD COLUMN licensed_current_a REAL;
ALTER TABLE pattern ADD COLUMN monitor_reference INTEGER;
)sql",
};

// A prepared statement that finalizes itself; bind and column helpers keep NULLs as unset
// optionals.
class Stmt {
  public:
    // The -1 has SQLite read the text up to its terminating zero. A failed prepare leaves s_ null
    // and its error in rc_, which step() then returns, so callers need to look at the step alone.
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    // sqlite3_finalize accepts null, so a statement that did not prepare needs no test here.
    ~Stmt() { sqlite3_finalize(s_); }
    // Two copies would finalize the same statement twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // SQLite counts parameters from 1 but result columns from 0: bind(1, ...) fills the first
    // question mark, text(0) reads the first column. Each bind returns the statement, so that
    // binds can be chained.
    Stmt& bind(int i, double v) {
        sqlite3_bind_double(s_, i, v);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // An int converts as readily to double as to int64_t, so without this overload a call such as
    // bind(2, w.n) would be ambiguous.
    Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    // SQLITE_TRANSIENT has SQLite take its own copy at once, so a temporary string may be gone
    // before step() runs. The length is passed along, so a zero byte within the text does not cut
    // it short.
    Stmt& bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // An unset optional is stored as NULL, which od() reads back as unset. Callers also pass an
    // empty std::optional<double> to put NULL in a text column.
    Stmt& bind(int i, const std::optional<double>& v) {
        if (v)
            sqlite3_bind_double(s_, i, *v);
        else
            sqlite3_bind_null(s_, i);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code; a statement that did not prepare (a damaged
    // schema) keeps its error.
    int step() { return s_ == nullptr ? rc_ : (rc_ = sqlite3_step(s_)); }
    // Readies the statement for the next row of a loop. sqlite3_reset alone would keep the old
    // bindings; they are cleared too, so that a parameter not bound again is NULL and not the
    // previous row's value.
    void reset() {
        if (s_ == nullptr) return;
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // The result of the latest step. After a loop over rows SQLITE_DONE means that they all came;
    // another code means that an error ended the loop early.
    int rc() const { return rc_; }
    // Converts as SQLite does, NULL to 0 and text by its leading number. num() is the reader that
    // tells a wrong type apart.
    double d(int i) const { return sqlite3_column_double(s_, i); }
    int64_t i64(int i) const { return sqlite3_column_int64(s_, i); }
    int i(int c) const { return sqlite3_column_int(s_, c); }
    // Only NULL counts as unset. Text in an optional number column comes back as a set NaN, so
    // that it is not mistaken for a missing value.
    std::optional<double> od(int i) const {
        if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
        return num(i);
    }
    // A number column as stored: NaN for text, a blob or NULL where a number must be, so
    // that the checks of what was read refuse it rather than take SQLite's 0.
    double num(int i) const {
        // The type is asked before the value, since SQLite leaves it undefined once a column has
        // been converted.
        int t = sqlite3_column_type(s_, i);
        if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return std::nan("");
        return sqlite3_column_double(s_, i);
    }
    // A NULL column becomes an empty string. The pointer belongs to SQLite and lasts until the
    // next step at most, so the bytes are copied at once; the length is asked after the text, the
    // order in which it is that of the UTF-8 form.
    std::string text(int i) const {
        const unsigned char* t = sqlite3_column_text(s_, i);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(s_, i)))
                 : std::string();
    }

  private:
    // Owned by this object; null when the SQL did not prepare.
    sqlite3_stmt* s_ = nullptr;
    // The result of the prepare at first, then that of the latest step.
    int rc_ = SQLITE_OK;
};

// The words stored in tower.kind, which the column's CHECK limits to 'plain', 'top' and 'sect'.
// kind_of() reads the same words back, so a new kind needs a change in both and in the schema.
const char* kind_name(TowerKind k) {
    switch (k) {
        case TowerKind::TopLoaded:
            return "top";
        case TowerKind::Sectionalized:
            return "sect";
        case TowerKind::Plain:
            break;
    }
    return "plain";
}

// The reverse of kind_name(). A word other than "top" or "sect", an empty one included, comes back
// as Plain.
TowerKind kind_of(const std::string& s) {
    if (s == "top") return TowerKind::TopLoaded;
    if (s == "sect") return TowerKind::Sectionalized;
    return TowerKind::Plain;
}

// Extended result codes carry their detail above the low byte, which holds the primary code.
// SQLITE_BUSY_SNAPSHOT, for example, is 517 = 2 * 256 + 5, and its low byte 5 is SQLITE_BUSY.
bool is_busy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Sorts a SQLite code into busy, damaged or plain failure. The first two have a fixed wording in
// describe(); for kFailed the caller's own words say which step went wrong.
StationDb::Status status_of(int rc) {
    int primary = rc & 0xff;
    if (is_busy(rc)) return StationDb::Status::kBusy;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return StationDb::Status::kDamaged;
    return StationDb::Status::kFailed;
}

// A change can be made when the file and its directory (for the rollback journal) may be
// written.
// A file without any write permission bit counts as read-only even for root, whom access()
// would let write it: the owner has marked it so.
bool writable(const std::string& path) {
    struct stat sb {};
    // 0222 holds the write bits of owner, group and others. Mode 0444 gives 0 here and counts as
    // read-only; mode 0644 leaves 0200 and goes on to access().
    if (::stat(path.c_str(), &sb) != 0 || (sb.st_mode & 0222) == 0) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path: its directory is the current one.
    if (dir.empty()) dir = ".";
    return ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

// Looks at the file's type and its first 16 bytes without opening it in SQLite. True for a
// database of another program too: open() settles whether it is a station file by the application
// id and the schema version.
bool is_station_file(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. fstat on the same
    // descriptor then turns away whatever is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat sb {};
    char head[16] = {};
    // The header is 15 characters and a zero byte, so the literal with its own terminator gives
    // the 16 bytes compared. A shorter file, an empty one included, already fails at the read.
    bool yes = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && ::read(fd, head, 16) == 16 &&
               std::memcmp(head, "SQLite format 3", 16) == 0;
    ::close(fd);
    return yes;
}

// The general wording of each status. fail_rc() and exec() use it in place of their caller's text
// for busy and damaged files; kFailed falls through to the last line.
const char* describe(StationDb::Status s) {
    switch (s) {
        case StationDb::Status::kOk:
            return "ok";
        case StationDb::Status::kCannotOpen:
            return "cannot open the station file";
        case StationDb::Status::kNotStation:
            return "not a darock station file";
        case StationDb::Status::kBusy:
            return "the station file is locked by another program";
        case StationDb::Status::kReadOnly:
            return "the station file is read-only";
        case StationDb::Status::kNotFound:
            return "no such pattern";
        case StationDb::Status::kDamaged:
            return "the station file is damaged";
        case StationDb::Status::kDuplicate:
            return "a reading set of that pattern and minute is stored already";
        case StationDb::Status::kNotLive:
            return "the reading set is voided or superseded already";
        case StationDb::Status::kFailed:
            break;
    }
    return "the station file could not be written";
}

// sqlite3_close accepts null, for an object whose file was not opened. It refuses to close while
// statements are unfinalized, so a Stmt must not outlive the StationDb it was made for.
StationDb::~StationDb() {
    sqlite3_close(db_);
}

// SQLite calls this while another connection holds the lock; count is the number of earlier calls
// for the same wait. Each round sleeps 20 ms, and returning 0 gives up, so that the statement ends
// with SQLITE_BUSY. With a timeout of 1000 ms counts 0 to 49 sleep, and count 50 (50 * 20 = 1000)
// ends the wait; a timeout of 0 gives up at once.
int StationDb::busy_handler(void* self, int count) {
    auto* me = static_cast<StationDb*>(self);
    constexpr int kStepMs = 20;
    // begin() clears waited_ at the start of a write, so several waits within that write give a
    // single notice.
    if (count == 0 && !me->waited_) {
        me->waited_ = true;
        if (me->wait_notice_) me->wait_notice_();
    }
    if (count * kStepMs >= me->busy_timeout_ms_) return 0;
    sqlite3_sleep(kStepMs);
    return 1;
}

// Read by busy_handler() at its next call and by the wait loop in backup(), so a change holds from
// the next wait on.
void StationDb::set_busy_timeout_ms(int ms) {
    busy_timeout_ms_ = ms;
}

// Records the status and the text and returns false, so that a caller can end with "return
// fail(...)". Where SQLite itself is the cause, its own message is added to the text.
bool StationDb::fail(Status s, const std::string& what) {
    last_ = s;
    error_ = what;
    int code = db_ != nullptr ? sqlite3_errcode(db_) & 0xff : SQLITE_OK;
    // The four statuses named here are verdicts of this program, not errors of SQLite: a message
    // the connection still holds from an earlier statement would mislead. SQLITE_ROW and
    // SQLITE_DONE are normal results and add nothing either.
    if (db_ != nullptr && s != Status::kNotFound && s != Status::kReadOnly &&
        s != Status::kDuplicate && s != Status::kNotLive && code != SQLITE_OK &&
        code != SQLITE_ROW && code != SQLITE_DONE) {
        const char* m = sqlite3_errmsg(db_);
        if (m != nullptr && *m != '\0' && std::strcmp(m, "not an error") != 0)
            error_ += ": " + terminal_text(m);  // SQLite may quote the file's own bytes
    }
    return false;
}

// Busy and damaged are told in describe()'s words; `what` is used for the other failures, where it
// names the step that failed.
bool StationDb::fail_rc(int rc, const std::string& what) {
    Status st = status_of(rc);
    return fail(st, st == Status::kFailed ? what : describe(st));
}

// Runs one or more statements whose rows are of no interest. SQLite's allocated message is freed
// unread, because fail() takes the text from the connection. With a null `what` the wording comes
// from describe().
bool StationDb::exec(const char* sql, const char* what) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc == SQLITE_OK) return true;
    Status st = status_of(rc);
    return fail(st, st != Status::kFailed || what == nullptr ? describe(st) : what);
}

// With autocommit off a transaction is open already, as inside write(). The read then joins it,
// and `opened` stays false so that read_end() leaves the transaction to its owner.
bool StationDb::read_begin(bool& opened) {
    opened = false;
    if (!sqlite3_get_autocommit(db_)) return true;
    // A plain BEGIN takes no lock by itself: the first SELECT takes the read lock, and it is held
    // until read_end(), so the SELECTs that follow see the same state of the file.
    if (!exec("BEGIN", "the station file could not be read")) return false;
    opened = true;
    return true;
}

// Ends the transaction only if read_begin() opened it. Nothing was changed, so a ROLLBACK serves
// as well as a COMMIT, and calling SQLite directly leaves last_ and error_ as they are.
void StationDb::read_end(bool opened) {
    if (opened && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A file that another program changed since this one last looked may be damaged (a hand
// edit, a copy of half a file): PRAGMA quick_check before the first write of this process and
// before any write after another program's change, so that nothing is added to a damaged file.
bool StationDb::check_before_write() {
    // data_version moves when another connection commits to the file, not when this one does. A
    // run of this program's own writes is therefore checked once, before the first of them.
    Stmt v(db_, "PRAGMA data_version");
    int rc = v.step();
    if (rc != SQLITE_ROW) return fail_rc(rc, "cannot check the station file");
    int64_t version = v.i64(0);
    if (checked_ && version == data_version_) return true;
    ++quick_checks_;
    Stmt q(db_, "PRAGMA quick_check");
    rc = q.step();
    if (rc != SQLITE_ROW) return fail_rc(rc, "cannot check the station file");
    // A sound file gives the single row "ok". Otherwise the rows name the faults, and the first of
    // them is enough to refuse the write.
    std::string first = q.text(0);
    if (first != "ok") {
        // With checked_ cleared the next write runs the check again even if data_version has not
        // moved.
        checked_ = false;
        return fail(Status::kDamaged, "the station file is damaged; nothing was written");
    }
    checked_ = true;
    data_version_ = version;
    return true;
}

// Compares data_version with the value seen at the previous call and keeps the new one, so a
// change is reported once. It has its own seen_version_, apart from the data_version_ of
// check_before_write(), so neither use hides a change from the other. If the version cannot be
// read the answer is true.
bool StationDb::changed_elsewhere() {
    Stmt v(db_, "PRAGMA data_version");
    if (v.step() != SQLITE_ROW) return true;
    int64_t version = v.i64(0);
    bool changed = version != seen_version_;
    seen_version_ = version;
    return changed;
}

// Opens a write transaction or, within write(), joins the one already open. A file opened
// read-only is refused here, before SQLite is asked.
bool StationDb::begin() {
    if (read_only_) return fail(Status::kReadOnly, describe(Status::kReadOnly));
    // SQLite does not nest BEGIN, so the methods called from a write() body must pass through here
    // without another one.
    if (in_write_) return true;
    waited_ = false;
    // IMMEDIATE takes the write lock at once, so a second writer waits here, before it has
    // read anything it might act on.
    if (!exec("BEGIN IMMEDIATE")) return false;
    // The check comes after the lock: another program cannot change the file between its being
    // found whole and being written.
    if (!check_before_write()) {
        keep_error_and_rollback();
        return false;
    }
    return true;
}

// Runs body as one transaction: false rolls the whole of it back, true commits it. While in_write_
// is set, the begin(), commit() and rollback() of the methods called by the body leave the
// transaction alone, so record_reading() can load the licence, judge and add under one lock. A
// write() within a write() just runs its body and leaves the end to the outer one.
bool StationDb::write(const std::function<bool()>& body) {
    if (in_write_) return body();
    if (!begin()) return false;
    in_write_ = true;
    bool ok = body();
    // Cleared first, because rollback() and commit() both return without touching the transaction
    // while it is set.
    in_write_ = false;
    if (!ok) {
        keep_error_and_rollback();
        return false;
    }
    return commit();
}

// Inside write() this reports success without committing; the outer write() commits later, and
// that can still fail.
bool StationDb::commit() {
    if (in_write_) return true;
    if (exec("COMMIT")) return true;
    // A COMMIT that fails, for instance because a reader still holds the file, can leave the
    // transaction open. It is rolled back here, and the status and text of the COMMIT are what the
    // caller gets.
    Status s = last_;
    std::string e = error_;
    rollback();
    last_ = s;
    error_ = e;
    return false;
}

void StationDb::rollback() {
    // Inside write() the whole body is rolled back when it ends.
    if (in_write_) return;
    // SQLite ends a transaction by itself on some errors, such as a full disk. A ROLLBACK without
    // one is an error of its own, so autocommit is asked first.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Runs the steps from version `from` up to the newest in one transaction, so a step that fails
// leaves the file at its old version. From version 5, for example, kMigrations[5] runs first and
// kMigrations[6] next.
bool StationDb::migrate(int from) {
    if (!begin()) return false;
    for (int v = from; v < kStationSchemaVersion; ++v) {
        if (!exec(kMigrations[v])) {
            rollback();
            return false;
        }
    }
    // PRAGMA takes no bound parameters; both values are this program's own constants.
    std::string pragmas = "PRAGMA user_version = " + std::to_string(kStationSchemaVersion) +
                          "; PRAGMA application_id = " + std::to_string(kApplicationId) + ";";
    // Both values live in the file's header and are part of the transaction, so the version number
    // changes together with the tables it describes.
    if (!exec(pragmas.c_str())) {
        rollback();
        return false;
    }
    return commit();
}

namespace {

// The directory part of a path, "." for a bare name.
std::string dir_of(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// A name for the file being made, next to where it goes: hidden, and unique to this process.
std::string temp_name(const std::string& path, int attempt) {
    std::filesystem::path p(path);
    // For a file day.db and process 412 the first attempt gives .day.db.412.0.tmp.
    // remove_dead_temps() reads the process id back from that place, so the two must keep the same
    // form.
    std::string base = "." + p.filename().string() + "." + std::to_string(::getpid()) + "." +
                       std::to_string(attempt) + ".tmp";
    // The same directory also means the same file system, which link() needs.
    return (p.parent_path() / base).string();
}

// Temporary files of this name left by a darock that was killed while it made one (its
// process is gone): removed, so that they do not pile up.
void remove_dead_temps(const std::string& path) {
    std::filesystem::path p(path);
    std::string prefix = "." + p.filename().string() + ".";
    std::error_code ec;
    std::filesystem::path dir = p.parent_path().empty() ? "." : p.parent_path();
    // Given ec, a directory that cannot be opened yields an empty loop and no exception, so the
    // making of the new file goes on.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        // What follows the prefix must have room for ".tmp" and at least one character before it,
        // hence the 5.
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        std::string rest = name.substr(prefix.size());
        size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        char* end = nullptr;
        long pid = std::strtol(rest.c_str(), &end, 10);
        // For .day.db.412.0.tmp the rest is "412.0.tmp" with its first dot at 3, and strtol must
        // stop right there; "41x.0.tmp" stops at 2 and is left alone. Numbers of 0 or less are
        // passed over because kill() takes them for groups of processes.
        if (end != rest.c_str() + dot || pid <= 0) continue;
        // Signal 0 is not delivered; it just asks whether the process exists. ESRCH alone means
        // that it is gone: EPERM would mean that it runs under another user.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove(e.path(), ec);
            std::filesystem::remove(e.path().string() + "-journal", ec);
        }
    }
}

// Syncing a file does not ensure that its name is on the disk: the directory entry needs an fsync
// of the directory. A failure is passed over, since the file is in place by then.
void sync_dir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Makes a file with the schema and the one station row that the first migration inserts, its
// fields at their defaults.
std::unique_ptr<StationDb> StationDb::create(const std::string& path, Status& status,
                                             std::string& why) {
    return create_file(path, nullptr, nullptr, status, why);
}

// The station and the pattern go in before the file gets its real name, so a store that fails
// leaves no file at `path`.
std::unique_ptr<StationDb> StationDb::create(const std::string& path, const Station& st, Pattern& p,
                                             Status& status, std::string& why) {
    return create_file(path, &st, &p, status, why);
}

// Builds the database under a temporary name, closes it and then gives it its real name, so that
// `path` does not appear before the file is complete. st and p are both null or both set. The
// finished file goes through open() like any other, and the caller gets that connection.
std::unique_ptr<StationDb> StationDb::create_file(const std::string& path, const Station* st,
                                                  Pattern* p, Status& status, std::string& why) {
    auto refuse = [&](Status s, const std::string& text) {
        status = s;
        why = text;
        return std::unique_ptr<StationDb>();
    };
    struct stat sb {};
    // lstat does not follow links, so a symbolic link that points nowhere counts as existing too.
    if (::lstat(path.c_str(), &sb) == 0) return refuse(Status::kCannotOpen, "the file exists");
    remove_dead_temps(path);
    // The file is made whole under a temporary name; O_EXCL never takes over another's file.
    std::string tmp;
    int fd = -1;
    // EEXIST means that the name is taken, so the next number is tried, up to 100 of them. Another
    // error, such as a missing directory, would come back each time and ends the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = temp_name(path, attempt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return refuse(Status::kCannotOpen, std::strerror(errno));
    ::close(fd);
    std::string error;
    {
        std::unique_ptr<StationDb> me(new StationDb);
        me->path_ = tmp;
        // There is no SQLITE_OPEN_CREATE here: the empty file made above is to be used, and SQLite
        // takes an empty file for a database of version 0.
        if (sqlite3_open_v2(tmp.c_str(), &me->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error = "cannot open the station file";
        } else {
            sqlite3_busy_handler(me->db_, &StationDb::busy_handler, me.get());
            sqlite3_extended_result_codes(me->db_, 1);
            bool ok =
                me->exec("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;") && me->migrate(0);
            if (ok && st != nullptr) ok = me->store(*st, *p);
            if (!ok) error = me->error_.empty() ? describe(Status::kFailed) : me->error_;
        }
    }
    // Closed, so that no journal is left beside the temporary name; then linked into place,
    // which fails rather than replace a file made meanwhile.
    if (error.empty() && ::link(tmp.c_str(), path.c_str()) != 0) {
        // A file system without hard links: a rename that refuses to replace.
        if ((errno == EPERM || errno == EOPNOTSUPP) &&
            ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        } else {
            // A name taken in the meantime gets the same words as the check at the top, and it is
            // by these words that the status is chosen below.
            error = errno == EEXIST ? "the file exists" : std::strerror(errno);
        }
    }
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-journal").c_str());
    if (!error.empty())
        return refuse(error == "the file exists" ? Status::kCannotOpen : Status::kFailed, error);
    sync_dir(dir_of(path));
    return open(path, status, why);
}

// Creates nothing: a missing path gives kCannotOpen, and a file that is not SQLite or has another
// application id gives kNotStation. A refusal returns null; otherwise the caller owns a connection
// whose schema is the newest.
std::unique_ptr<StationDb> StationDb::open(const std::string& path, Status& status,
                                           std::string& why) {
    // Every refusal copies its status and reason before the half-opened database goes.
    auto refuse = [&](Status s, const std::string& text) {
        status = s;
        why = text;
        return std::unique_ptr<StationDb>();
    };
    if (!is_station_file(path)) {
        struct stat sb {};
        bool exists = ::stat(path.c_str(), &sb) == 0;
        return refuse(exists ? Status::kNotStation : Status::kCannotOpen,
                      exists ? describe(Status::kNotStation) : std::strerror(errno));
    }
    std::unique_ptr<StationDb> me(new StationDb);
    me->path_ = path;
    // Asked for a writable connection to a protected file, SQLite would quietly open it read-only.
    // It is settled here instead, so that begin() can refuse a write in plain words.
    me->read_only_ = !writable(path);
    int flags = me->read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &me->db_, flags, nullptr) != SQLITE_OK)
        return refuse(Status::kCannotOpen, describe(Status::kCannotOpen));
    // The handler is given the object's address. Moving the unique_ptr out to the caller does not
    // move the object, so the address stays valid.
    sqlite3_busy_handler(me->db_, &StationDb::busy_handler, me.get());
    // From here on results may be extended codes, which is why is_busy(), status_of() and fail()
    // look at the low byte.
    sqlite3_extended_result_codes(me->db_, 1);
    if (!me->exec("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;",
                  "the station file could not be read"))
        return refuse(me->last_, me->error_);
    // A value that cannot be read stays at -1, which the test below turns into kNotStation.
    int version = -1, app_id = -1;
    {
        Stmt v(me->db_, "PRAGMA user_version");
        // A lock or damage found here is reported as such, so that a busy station file is not
        // called a foreign one.
        int rc = v.step();
        if (rc == SQLITE_ROW)
            version = v.i(0);
        else if (status_of(rc) != Status::kFailed)
            return refuse(status_of(rc), describe(status_of(rc)));
        Stmt a(me->db_, "PRAGMA application_id");
        if (a.step() == SQLITE_ROW) app_id = a.i(0);
    }
    // migrate() sets the version and the id in one transaction, so a finished station file has at
    // least version 1 and this id. Version 0 is what SQLite gives a database in which none was
    // set.
    if (version < 1 || app_id != kApplicationId)
        return refuse(Status::kNotStation, describe(Status::kNotStation));
    // A newer schema may hold what this program does not know, so the file is not opened, even for
    // reading.
    if (version > kStationSchemaVersion)
        return refuse(Status::kNotStation,
                      "the station file was made by a newer darock (schema version " +
                          std::to_string(version) + ")");
    if (version < kStationSchemaVersion) {
        if (me->read_only_)
            return refuse(Status::kReadOnly,
                          "the station file has an older schema (version " +
                              std::to_string(version) +
                              ") and is read-only: open it once with write permission");
        // Another darock may have migrated it meanwhile: read the version again under the
        // write lock.
        if (!me->begin()) return refuse(me->last_, me->error_);
        Stmt v(me->db_, "PRAGMA user_version");
        int now = v.step() == SQLITE_ROW ? v.i(0) : version;
        // This transaction served to read the version; it is ended first because migrate() begins
        // its own.
        me->rollback();
        if (now < kStationSchemaVersion && !me->migrate(now)) return refuse(me->last_, me->error_);
    }
    // Sets the starting point, so that the next call reports only what another program changed
    // after the opening.
    me->changed_elsewhere();
    status = Status::kOk;
    return me;
}

// The station is the single row with id 1. Its accuracies are read with num(), so a value of the
// wrong type arrives as NaN, and stored_station_fault() then judges the whole. On failure `out`
// may be partly filled.
bool StationDb::load_station(Station& out) {
    Stmt s(db_,
           "SELECT call_sign, freq_khz, location, notes, meter_accuracy_pct FROM station "
           "WHERE id = 1");
    if (s.step() != SQLITE_ROW) {
        // A file whose station row is gone is none darock left so.
        if (s.rc() == SQLITE_DONE)
            return fail(Status::kDamaged, "the station file is damaged: it has no station");
        return fail_rc(s.rc(), "cannot read the station");
    }
    out.call_sign = s.text(0);
    out.freq_khz = s.od(1);
    out.location = s.text(2);
    out.notes = s.text(3);
    out.meter_accuracy_pct = s.num(4);
    Stmt m(db_, "SELECT monitor_ratio_acc_pct, monitor_phase_acc_deg FROM station WHERE id = 1");
    if (m.step() != SQLITE_ROW) return fail_rc(m.rc(), "cannot read the station");
    out.monitor_ratio_acc_pct = m.num(0);
    out.monitor_phase_acc_deg = m.num(1);
    if (std::string f = stored_station_fault(out); !f.empty())
        return fail(Status::kDamaged, "the station file is damaged: " + f);
    return true;
}

// Has no transaction of its own: store() and store_revision() call it between begin() and
// commit(), and roll back if it fails. The texts are checked before a statement runs. It updates
// the row that the first migration inserted.
bool StationDb::put_station(const Station& st) {
    if (std::string f = station_text_fault(st); !f.empty()) return fail(Status::kFailed, f);
    Stmt s(db_,
           "UPDATE station SET call_sign = ?, freq_khz = ?, location = ?, notes = ?, "
           "meter_accuracy_pct = ? WHERE id = 1");
    s.bind(1, st.call_sign)
        .bind(2, st.freq_khz)
        .bind(3, st.location)
        .bind(4, st.notes)
        .bind(5, st.meter_accuracy_pct);
    if (s.step() != SQLITE_DONE) return fail_rc(s.rc(), "cannot store the station");
    Stmt m(db_,
           "UPDATE station SET monitor_ratio_acc_pct = ?, monitor_phase_acc_deg = ? WHERE id = 1");
    m.bind(1, st.monitor_ratio_acc_pct).bind(2, st.monitor_phase_acc_deg);
    if (m.step() != SQLITE_DONE) return fail_rc(m.rc(), "cannot store the station");
    return true;
}

// The station and its pattern in one transaction, so that neither is stored without the other. The
// former licence is overwritten; store_revision() is the method that keeps it.
bool StationDb::store(const Station& st, Pattern& p) {
    if (!begin()) return false;
    if (!put_station(st) || !put_pattern(p)) {
        keep_error_and_rollback();
        return false;
    }
    return commit();
}

// As store(), for the pattern alone; p.id then holds the id of its row.
bool StationDb::store_pattern(Pattern& p) {
    if (!begin()) return false;
    if (!put_pattern(p)) {
        keep_error_and_rollback();
        return false;
    }
    return commit();
}

// Callers read last_ and error_ after the transaction is gone, so both are carried across the
// rollback. Inside write() no rollback takes place here; that is left to write() itself.
void StationDb::keep_error_and_rollback() {
    Status s = last_;
    std::string e = error_;
    rollback();
    last_ = s;
    error_ = e;
}

// Former licences kept by keep_revision() are rows of the same table; the test of revision_of
// leaves them out of the list. On an error the list is emptied, so that a part of it is not taken
// for the whole.
bool StationDb::pattern_names(std::vector<std::string>& out) {
    out.clear();
    Stmt s(db_, "SELECT name FROM pattern WHERE revision_of IS NULL ORDER BY id");
    while (s.step() == SQLITE_ROW) out.push_back(s.text(0));
    if (s.rc() != SQLITE_DONE) {
        out.clear();
        return fail_rc(s.rc(), "cannot read the patterns");
    }
    return true;
}

// Finds the row by its exact stored name, which may also be the made-up name of a former licence:
// load_revisions() relies on that. The `effective` column is not read here; load_revisions() fills
// it in.
bool StationDb::load_pattern(const std::string& name, Pattern& out) {
    // One read transaction, so that the pattern comes whole even while another program
    // changes it.
    bool opened = false;
    if (!read_begin(opened)) return false;
    // Started afresh, because towers, MPs and augmentations are appended below and would otherwise
    // add to those of an earlier load.
    out = Pattern{};
    Stmt p(db_,
           "SELECT id, name, location, tol_ratio_pct, tol_phase_deg, var_ratio_pct, "
           "var_phase_deg, var_mp_pct, power_kw, loss_ohms, rms_mv_m FROM pattern "
           "WHERE name = ?");
    p.bind(1, name);
    int rc = p.step();
    if (rc != SQLITE_ROW) {
        read_end(opened);
        if (rc == SQLITE_DONE)
            return fail(Status::kNotFound, "no pattern named '" + terminal_text(name) + "'");
        return fail_rc(rc, "cannot read the pattern");
    }
    out.id = p.i64(0);
    out.name = p.text(1);
    // Older darock kept the array data file's code page 437 bytes as they were.
    out.location = p.text(2);
    if (!valid_utf8(out.location)) out.location = cp437_text_to_utf8(out.location);
    out.tol = {p.num(3), p.num(4), p.num(5), p.num(6), p.num(7)};
    out.power_kw = p.od(8);
    out.loss_ohms = p.num(9);
    out.rms_mv_m = p.od(10);
    // The reference is read as a number and not as an int, so that a damaged value shows: 3 gives
    // tower 3, while 2.5 is no whole number and text arrives as NaN, which fails the comparisons;
    // both give 0.
    Stmt mon(db_, "SELECT licensed_current_a, monitor_reference FROM pattern WHERE id = ?");
    mon.bind(1, out.id);
    if (mon.step() == SQLITE_ROW) {
        out.licensed_current_a = mon.od(0);
        // A value that is no tower number is kept as 0, which the checks below refuse.
        if (std::optional<double> r = mon.od(1))
            out.monitor_reference =
                *r >= 1 && *r <= kMaxTowers && *r == std::floor(*r) ? static_cast<int>(*r) : 0;
    } else {
        return fail_rc(mon.rc(), "cannot read the pattern");
    }

    Stmt t(db_,
           "SELECT n, fld, ph, az, sp, flags, monitor_ratio, monitor_phase, height_deg, kind, "
           "a, b, c, d, radius_m FROM tower WHERE pattern_id = ? ORDER BY n");
    t.bind(1, out.id);
    // An error ends this loop just as the last row does. The code is looked at further down, once
    // the MPs and augmentations have been read too.
    while (t.step() == SQLITE_ROW) {
        StationTower w;
        w.n = t.i(0);
        w.fld = t.num(1);
        w.ph = t.num(2);
        w.az = t.num(3);
        w.sp = t.num(4);
        w.flags = static_cast<uint8_t>(t.i(5));
        w.monitor_ratio = t.od(6);
        w.monitor_phase = t.od(7);
        w.height_deg = t.od(8);
        w.kind = kind_of(t.text(9));
        w.a = t.od(10);
        w.b = t.od(11);
        w.c = t.od(12);
        w.d = t.od(13);
        w.radius_m = t.od(14);
        out.towers.push_back(w);
    }
    Stmt m(db_,
           "SELECT n, bearing, reference, flags, description, limit_mv_m FROM mp "
           "WHERE pattern_id = ? ORDER BY n");
    m.bind(1, out.id);
    while (m.step() == SQLITE_ROW) {
        StationMp q;
        q.n = m.i(0);
        q.bearing = m.num(1);
        q.reference = m.num(2);
        q.flags = static_cast<uint8_t>(m.i(3));
        q.description = m.text(4);
        q.limit = m.od(5);
        out.mps.push_back(q);
    }
    Stmt a(db_,
           "SELECT centre_deg, span_deg, value_mv_m FROM augmentation WHERE pattern_id = ? "
           "ORDER BY n");
    a.bind(1, out.id);
    while (a.step() == SQLITE_ROW) out.augmentations.push_back({a.num(0), a.num(1), a.num(2)});
    // Takes the code of the first of the three statements that did not reach its end. If towers
    // and MPs both did, a.rc() decides, and SQLITE_DONE there means that nothing went wrong.
    int bad = t.rc() != SQLITE_DONE ? t.rc() : m.rc() != SQLITE_DONE ? m.rc() : a.rc();
    read_end(opened);
    if (bad != SQLITE_DONE) return fail_rc(bad, "cannot read the pattern");
    // Works on the copy in memory, so the read transaction can end before it.
    if (std::string f = stored_pattern_fault(out); !f.empty())
        return fail(Status::kDamaged, "the station file is damaged: " + f);
    return true;
}

// Stores the pattern by name. Its row is updated in place, or inserted first if the name is new,
// so the id stays and the reading sets that refer to it keep their pattern. Towers, MPs and
// augmentations are deleted and written anew, which also removes those no longer in `pat`. It
// needs the caller's transaction: a failure half way leaves the rollback to the caller.
bool StationDb::put_pattern(Pattern& pat) {
    auto bad = [&](Stmt& s, const char* what) { return fail_rc(s.rc(), what); };
    if (std::string f = pattern_text_fault(pat); !f.empty()) return fail(Status::kFailed, f);
    Stmt find(db_, "SELECT id FROM pattern WHERE name = ?");
    find.bind(1, pat.name);
    // SQLite numbers new rows from 1, so 0 can stand for a name not found.
    int64_t id = 0;
    if (find.step() == SQLITE_ROW) id = find.i64(0);
    if (id == 0) {
        // The name is enough for the insert: the other columns have defaults or may be NULL, and
        // the UPDATEs below fill in new and old rows alike.
        Stmt ins(db_, "INSERT INTO pattern (name) VALUES (?)");
        ins.bind(1, pat.name);
        if (ins.step() != SQLITE_DONE) return bad(ins, "cannot store the pattern");
        id = sqlite3_last_insert_rowid(db_);
    }
    Stmt up(db_,
            "UPDATE pattern SET location = ?, tol_ratio_pct = ?, tol_phase_deg = ?, "
            "var_ratio_pct = ?, var_phase_deg = ?, var_mp_pct = ?, power_kw = ?, "
            "loss_ohms = ?, rms_mv_m = ? WHERE id = ?");
    up.bind(1, pat.location)
        .bind(2, pat.tol.ratio_pct)
        .bind(3, pat.tol.phase_deg)
        .bind(4, pat.tol.var_ratio_pct)
        .bind(5, pat.tol.var_phase_deg)
        .bind(6, pat.tol.var_mp_pct)
        .bind(7, pat.power_kw)
        .bind(8, pat.loss_ohms)
        .bind(9, pat.rms_mv_m)
        .bind(10, id);
    if (up.step() != SQLITE_DONE) return bad(up, "cannot store the pattern");
    Stmt mon(db_, "UPDATE pattern SET licensed_current_a = ?, monitor_reference = ? WHERE id = ?");
    // Stmt binds an optional double but no optional int. The column's INTEGER affinity turns 3.0
    // back into 3.
    std::optional<double> ref;
    if (pat.monitor_reference) ref = *pat.monitor_reference;
    mon.bind(1, pat.licensed_current_a).bind(2, ref).bind(3, id);
    if (mon.step() != SQLITE_DONE) return bad(mon, "cannot store the pattern");
    // A table's name cannot be bound as a parameter, so it is put into the text; the names are the
    // three literals of this loop.
    for (const char* table : {"tower", "mp", "augmentation"}) {
        std::string sql = std::string("DELETE FROM ") + table + " WHERE pattern_id = ?";
        Stmt del(db_, sql.c_str());
        del.bind(1, id);
        if (del.step() != SQLITE_DONE) return bad(del, "cannot store the pattern");
    }
    Stmt t(db_,
           "INSERT INTO tower (pattern_id, n, fld, ph, az, sp, flags, monitor_ratio, "
           "monitor_phase, height_deg, kind, a, b, c, d, radius_m) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const StationTower& w : pat.towers) {
        t.reset();
        t.bind(1, id)
            .bind(2, w.n)
            .bind(3, w.fld)
            .bind(4, w.ph)
            .bind(5, w.az)
            .bind(6, w.sp)
            .bind(7, static_cast<int>(w.flags))
            .bind(8, w.monitor_ratio)
            .bind(9, w.monitor_phase)
            .bind(10, w.height_deg)
            .bind(11, std::string(kind_name(w.kind)))
            .bind(12, w.a)
            .bind(13, w.b)
            .bind(14, w.c)
            .bind(15, w.d)
            .bind(16, w.radius_m);
        // A tower number used twice breaks the key (pattern_id, n), and one outside 1 to 6 the
        // CHECK. Either ends here, and the caller's rollback brings the deleted rows back.
        if (t.step() != SQLITE_DONE) return bad(t, "cannot store a tower");
    }
    Stmt m(db_,
           "INSERT INTO mp (pattern_id, n, bearing, reference, flags, description, limit_mv_m) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const StationMp& q : pat.mps) {
        m.reset();
        m.bind(1, id)
            .bind(2, q.n)
            .bind(3, q.bearing)
            .bind(4, q.reference)
            .bind(5, static_cast<int>(q.flags))
            .bind(6, q.description)
            .bind(7, q.limit);
        if (m.step() != SQLITE_DONE) return bad(m, "cannot store a monitoring point");
    }
    Stmt a(db_,
           "INSERT INTO augmentation (pattern_id, n, centre_deg, span_deg, value_mv_m) "
           "VALUES (?, ?, ?, ?, ?)");
    // Augmentations have no number of their own: they are stored as 1, 2, 3 in the order of the
    // list, and load_pattern() sorts by that number to give the same order back.
    int n = 0;
    for (const Augmentation& g : pat.augmentations) {
        a.reset();
        a.bind(1, id).bind(2, ++n).bind(3, g.centre_deg).bind(4, g.span_deg).bind(5, g.value_mv_m);
        if (a.step() != SQLITE_DONE) return bad(a, "cannot store an augmentation");
    }
    // Set last, so that a failed write leaves pat.id as it was.
    pat.id = id;
    return true;
}

// Writes the set's own row first, since its MP and tower rows need the new id. It has no
// transaction of its own; add_readings() and supersede_reading() hold one, because a failure at a
// later row leaves earlier ones to be rolled back. r.id is set before those rows go in, so both
// callers put it back to 0 on failure. The verdict is stored as the caller filled it in.
bool StationDb::insert_reading(ReadingSet& r, int64_t pattern_id) {
    if (std::string f = text_fault(r.note); !f.empty())
        return fail(Status::kFailed, "the note " + f);
    Stmt s(db_,
           "INSERT INTO reading_set (pattern_id, time, common_point_a, note, verdict, "
           "verdict_json, solve_json) VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, pattern_id)
        .bind(2, r.time)
        .bind(3, r.common_point_a)
        .bind(4, r.note)
        .bind(5, r.verdict)
        .bind(6, r.verdict_json);
    // A set without a solve stores NULL, which reads back as an empty text and so as no solve, not
    // as an unreadable one.
    if (!r.solve)
        s.bind(7, std::optional<double>());
    else
        s.bind(7, solve_json(*r.solve).dump());
    if (s.step() != SQLITE_DONE) return fail_rc(s.rc(), "cannot store the reading set");
    r.id = sqlite3_last_insert_rowid(db_);
    Stmt m(db_, "INSERT INTO mp_reading (set_id, n, field) VALUES (?, ?, ?)");
    for (const MpReading& q : r.mps) {
        m.reset();
        m.bind(1, r.id).bind(2, q.mp).bind(3, q.field);
        // A second reading of the same MP breaks the key (set_id, n), and a number outside 1 to 10
        // breaks the CHECK; both end here.
        if (m.step() != SQLITE_DONE)
            return fail(Status::kFailed, "cannot store the reading of MP " + std::to_string(q.mp));
    }
    Stmt t(db_, "INSERT INTO tower_reading (set_id, n, ratio, phase) VALUES (?, ?, ?, ?)");
    for (const MonitorReading& w : r.towers) {
        t.reset();
        t.bind(1, r.id).bind(2, w.tower).bind(3, w.ratio).bind(4, w.phase);
        if (t.step() != SQLITE_DONE)
            return fail(Status::kFailed,
                        "cannot store the reading of tower " + std::to_string(w.tower));
    }
    return true;
}

// Runs as a batch of one on a copy, so a failure leaves r untouched and success gives it the id.
bool StationDb::add_reading(ReadingSet& r) {
    std::vector<ReadingSet> one{r};
    if (!add_readings(one)) return false;
    r.id = one[0].id;
    return true;
}

// All sets or none. On failure the ids already handed out go back to 0, as the rows they named are
// rolled back. Within write() the begin, rollback and commit here leave the transaction alone, and
// it is the false result that has to make the body fail.
bool StationDb::add_readings(std::vector<ReadingSet>& sets) {
    if (!begin()) return false;
    // Each pattern name is looked up once, however many sets of the batch share it.
    std::map<std::string, int64_t> ids;
    Stmt find(db_, "SELECT id FROM pattern WHERE name = ?");
    for (ReadingSet& r : sets) {
        auto it = ids.find(r.pattern);
        if (it == ids.end()) {
            find.reset();
            find.bind(1, r.pattern);
            if (find.step() != SQLITE_ROW) {
                rollback();
                for (ReadingSet& x : sets) x.id = 0;
                return fail(Status::kNotFound,
                            "no pattern named '" + terminal_text(r.pattern) + "'");
            }
            it = ids.emplace(r.pattern, find.i64(0)).first;
        }
        // Earlier sets of the batch are already inserted and visible on this connection, so two
        // sets of one pattern and minute within a batch are caught as well: the second meets the
        // row of the first. The 0 excepts no row.
        if (!refuse_duplicate(r, it->second, 0) || !insert_reading(r, it->second)) {
            Status s = last_;
            std::string e = error_;
            rollback();
            last_ = s;
            error_ = e;
            for (ReadingSet& x : sets) x.id = 0;
            return false;
        }
    }
    if (!commit()) {
        for (ReadingSet& x : sets) x.id = 0;
        return false;
    }
    return true;
}

// Reads sets, MP readings and tower readings with three queries in one transaction and joins them
// in memory. An empty argument sets no limit. A set at `since` itself is taken, one at `until` is
// not, so that adjoining ranges do not share a set.
bool StationDb::load_readings(const std::string& pattern, const std::string& since,
                              const std::string& until, std::vector<ReadingSet>& out) {
    out.clear();
    bool opened = false;
    if (!read_begin(opened)) return false;
    // The sets in time order; their readings in key order (no sort), placed by set id. Only
    // the bounds given are in the query, as plain comparisons, so that SQLite ranges over
    // the time index.
    std::string where = " WHERE 1";
    // Numbered parameters keep each value at its own place whichever of them are present: with
    // `until` alone the text holds just ?3, and bind(3, ...) still fits. The "WHERE 1" before them
    // lets each condition start with AND.
    if (!pattern.empty()) where += " AND p.name = ?1";
    if (!since.empty()) where += " AND r.time >= ?2";
    if (!until.empty()) where += " AND r.time < ?3";
    const std::string from = " FROM reading_set r JOIN pattern p ON p.id = r.pattern_id";
    std::string sets_sql =
        "SELECT r.id, p.name, r.time, r.common_point_a, r.note, r.verdict, r.verdict_json, "
        "r.solve_json" +
        from + where + " ORDER BY r.time, r.id";
    // The same choice of sets as a subquery, so that the two tables of readings give rows for the
    // chosen sets alone.
    std::string chosen = " IN (SELECT r.id" + from + where + ")";
    std::string mp_sql =
        "SELECT set_id, n, field FROM mp_reading WHERE set_id" + chosen + " ORDER BY set_id, n";
    std::string tw_sql = "SELECT set_id, n, ratio, phase FROM tower_reading WHERE set_id" + chosen +
                         " ORDER BY set_id, n";
    Stmt s(db_, sets_sql.c_str()), m(db_, mp_sql.c_str()), t(db_, tw_sql.c_str());
    for (Stmt* q : {&s, &m, &t}) {
        if (!pattern.empty()) q->bind(1, pattern);
        if (!since.empty()) q->bind(2, since);
        if (!until.empty()) q->bind(3, until);
    }
    // From a set's id to its place in `out`. The readings come in the order of ids and the sets in
    // the order of time, and these differ once a set with an older time is added later.
    std::unordered_map<int64_t, size_t> at;
    while (s.step() == SQLITE_ROW) {
        ReadingSet r;
        r.id = s.i64(0);
        r.pattern = s.text(1);
        r.time = s.text(2);
        r.common_point_a = s.od(3);
        r.note = s.text(4);
        r.verdict = s.text(5);
        r.verdict_json = s.text(6);
        // A verdict the file holds in a form this darock cannot read makes the set damaged.
        if (std::string j = s.text(7); !j.empty()) {
            r.solve = solve_result_from_text(j);
            r.solve_unreadable = !r.solve;
        }
        at.emplace(r.id, out.size());
        out.push_back(std::move(r));
    }
    while (m.step() == SQLITE_ROW) {
        auto it = at.find(m.i64(0));
        if (it != at.end()) out[it->second].mps.push_back({m.i(1), m.num(2)});
    }
    while (t.step() == SQLITE_ROW) {
        auto it = at.find(t.i64(0));
        if (it != at.end()) out[it->second].towers.push_back({t.i(1), t.od(2), t.od(3)});
    }
    int rc = s.rc() != SQLITE_DONE ? s.rc() : m.rc() != SQLITE_DONE ? m.rc() : t.rc();
    // Called before the read transaction ends, so that the corrections belong to the same state of
    // the file as the sets. On failure read_corrections() has already emptied `out`.
    if (rc == SQLITE_DONE && !read_corrections(out)) {
        read_end(opened);
        return false;
    }
    read_end(opened);
    if (rc != SQLITE_DONE) {
        out.clear();
        return fail_rc(rc, "cannot read the reading sets");
    }
    // A faulty set stays in the list with the reason in r.damage; it does not make the load fail.
    for (ReadingSet& r : out) r.damage = stored_set_fault(r);
    return true;
}

// Hands the sets to fn one at a time in the order of time. The -1 means no limit to SQLite. If fn
// returns false the scan stops, and that still counts as success.
bool StationDb::for_each_reading(const std::string& pattern, const std::string& since,
                                 const std::string& until, bool with_verdicts,
                                 const std::function<bool(ReadingSet&)>& fn) {
    return scan_readings(pattern, since, until, with_verdicts, false, -1, 0, fn);
}

// One page of the log, newest first: offset 20 with limit 10 gives the 21st to the 30th newest
// set.
bool StationDb::newest_readings(const std::string& pattern, int64_t offset, int limit,
                                std::vector<ReadingSet>& out) {
    out.clear();
    return scan_readings(pattern, "", "", true, true, limit, offset, [&](ReadingSet& r) {
        out.push_back(std::move(r));
        return true;
    });
}

// The verdicts are asked for because scan_readings() works out r.damage only with them; they are
// then dropped, so that a long log takes less memory.
bool StationDb::trend_readings(const std::string& pattern, std::vector<ReadingSet>& out) {
    out.clear();
    bool ok = scan_readings(pattern, "", "", true, false, -1, 0, [&](ReadingSet& r) {
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(r.verdict_json);
        r.solve.reset();
        out.push_back(std::move(r));
        return true;
    });
    // A list cut short by an error is emptied, so that it is not taken for the whole.
    if (!ok) out.clear();
    return ok;
}

bool StationDb::count_readings_of(const std::string& pattern, int64_t& n) {
    // With one pattern every set is its own: counted on the time index, not the rows.
    std::vector<std::string> names;
    if (!pattern_names(names)) return false;
    // Former licences do not spoil this short cut: pattern_names() leaves them out, and
    // keep_revision() leaves the reading sets with the row in force.
    if (names.size() == 1 && names[0] == pattern) return count_readings(n);
    Stmt s(db_,
           "SELECT count(*) FROM reading_set WHERE pattern_id = (SELECT id FROM pattern WHERE "
           "name = ?)");
    s.bind(1, pattern);
    if (s.step() != SQLITE_ROW) return fail_rc(s.rc(), "cannot read the reading sets");
    n = s.i64(0);
    return true;
}

// Steps through the sets and fetches the readings of each with two small queries, so that one set
// at a time is in memory however long the log is. The read transaction stays open while fn runs,
// so the whole scan sees one state of the file.
bool StationDb::scan_readings(const std::string& pattern, const std::string& since,
                              const std::string& until, bool with_verdicts, bool newest_first,
                              int limit, int64_t offset,
                              const std::function<bool(ReadingSet&)>& fn) {
    bool opened = false;
    if (!read_begin(opened)) return false;
    // Plain range comparisons on the time index; a set's readings by their keys.
    std::string where = " WHERE 1";
    if (!pattern.empty()) where += " AND p.name = ?1";
    if (!since.empty()) where += " AND r.time >= ?2";
    if (!until.empty()) where += " AND r.time < ?3";
    // Without verdicts two empty texts stand in their place, so that the numbers of the columns
    // after them stay the same. The two subqueries fetch the times of the sets at either end of a
    // correction and give NULL where there is none.
    std::string sql =
        std::string("SELECT r.id, p.name, r.time, r.common_point_a, r.note, ") + "r.verdict, " +
        (with_verdicts ? "r.verdict_json, r.solve_json" : "'', ''") +
        ", r.void_time, r.void_reason, r.supersedes, r.superseded_by,"
        " (SELECT a.time FROM reading_set a WHERE a.id = r.supersedes),"
        " (SELECT b.time FROM reading_set b WHERE b.id = r.superseded_by)"
        " FROM reading_set r JOIN pattern p ON p.id = r.pattern_id" +
        where + (newest_first ? " ORDER BY r.time DESC, r.id DESC" : " ORDER BY r.time, r.id") +
        " LIMIT ?4 OFFSET ?5";
    Stmt s(db_, sql.c_str());
    if (!pattern.empty()) s.bind(1, pattern);
    if (!since.empty()) s.bind(2, since);
    if (!until.empty()) s.bind(3, until);
    // In SQLite OFFSET needs a LIMIT before it, so both are bound each time; a limit of -1 lets
    // all rows through.
    s.bind(4, static_cast<int64_t>(limit)).bind(5, offset);
    Stmt m(db_, "SELECT n, field FROM mp_reading WHERE set_id = ? ORDER BY n");
    Stmt t(db_, "SELECT n, ratio, phase FROM tower_reading WHERE set_id = ? ORDER BY n");
    int rc = SQLITE_DONE;
    bool go_on = true;
    while (go_on && (rc = s.step()) == SQLITE_ROW) {
        ReadingSet r;
        r.id = s.i64(0);
        r.pattern = s.text(1);
        r.time = s.text(2);
        r.common_point_a = s.od(3);
        r.note = s.text(4);
        r.verdict = s.text(5);
        r.verdict_json = s.text(6);
        if (std::string j = s.text(7); !j.empty()) {
            r.solve = solve_result_from_text(j);
            r.solve_unreadable = !r.solve;
        }
        r.void_time = s.text(8);
        r.void_reason = s.text(9);
        // NULL reads as 0 here, so 0 means that the set corrects no other one.
        r.supersedes = s.i64(10);
        r.superseded_by = s.i64(11);
        r.supersedes_time = s.text(12);
        r.superseded_by_time = s.text(13);
        m.reset();
        m.bind(1, r.id);
        while (m.step() == SQLITE_ROW) r.mps.push_back({m.i(0), m.num(1)});
        t.reset();
        t.bind(1, r.id);
        while (t.step() == SQLITE_ROW) r.towers.push_back({t.i(0), t.od(1), t.od(2)});
        // rc holds SQLITE_ROW from the outer statement at this point; the inner code replaces it,
        // so that the test after the loop sees the error.
        if (m.rc() != SQLITE_DONE || t.rc() != SQLITE_DONE) {
            rc = m.rc() != SQLITE_DONE ? m.rc() : t.rc();
            break;
        }
        // Without verdicts their texts are empty by request and not by damage, so the set is not
        // judged.
        if (with_verdicts) r.damage = stored_set_fault(r);
        go_on = fn(r);
    }
    read_end(opened);
    // When fn has stopped the scan, rc is still SQLITE_ROW, which is no failure; go_on is
    // therefore asked first.
    if (go_on && rc != SQLITE_DONE) return fail_rc(rc, "cannot read the reading sets");
    return true;
}

// SQLite gives the single row "ok" for a sound file and otherwise up to `max` faults. True means
// that the check ran, not that the file is sound: the caller has to look at the rows.
bool StationDb::integrity_report(int max, std::vector<std::string>& rows) {
    rows.clear();
    std::string sql = "PRAGMA integrity_check(" + std::to_string(max) + ")";  // our own number
    Stmt s(db_, sql.c_str());
    while (s.step() == SQLITE_ROW) rows.push_back(terminal_text(s.text(0)));
    if (s.rc() != SQLITE_DONE) {
        rows.clear();
        return fail_rc(s.rc(), "cannot check the station file");
    }
    return true;
}

// Copies the open database into a temporary file next to the target, closes it and links it to its
// real name. link() does not replace a file, so a copy that appears after the first check is kept
// and this one is refused.
bool StationDb::backup(const std::string& copy) {
    struct stat sb {};
    if (::lstat(copy.c_str(), &sb) == 0) return fail(Status::kCannotOpen, "the copy exists");
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = temp_name(copy, attempt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(Status::kCannotOpen, std::string("the copy: ") + std::strerror(errno));
    ::close(fd);
    std::string error;
    sqlite3* to = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot make the copy";
    } else {
        // Set before the copying, so that the pages are on the disk before the file gets its real
        // name.
        sqlite3_exec(to, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        // If this fails the error is kept by the destination connection, which is why the message
        // is taken from `to`.
        sqlite3_backup* b = sqlite3_backup_init(to, "main", db_, "main");
        if (b == nullptr) {
            error = std::string("cannot make the copy: ") + sqlite3_errmsg(to);
        } else {
            // All pages in one step, under one read lock: a consistent copy. A writer holding
            // the lock is waited for, as any read waits.
            int rc;
            // Counts the sleeps of 20 ms against the timeout: with 100 ms the loop sleeps five
            // times and gives up at the sixth refusal.
            int waited_ms = 0;
            while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (waited_ms == 0 && wait_notice_) wait_notice_();
                if (waited_ms >= busy_timeout_ms_) break;
                sqlite3_sleep(20);
                waited_ms += 20;
            }
            if (rc != SQLITE_DONE)
                error = status_of(rc) == Status::kBusy
                            ? describe(Status::kBusy)
                            : std::string("cannot make the copy: ") + sqlite3_errstr(rc);
            // Needed after a copy that was given up as well: it frees the backup and ends its hold
            // on both databases.
            sqlite3_backup_finish(b);
        }
    }
    // SQLite usually hands out a connection even when the open fails, so it is closed in either
    // case; null is accepted. It has to be closed before the link, so that no journal belongs to
    // the temporary name any more.
    sqlite3_close(to);
    if (error.empty() && ::link(tmp.c_str(), copy.c_str()) != 0)
        error = errno == EEXIST ? "the copy exists" : std::strerror(errno);
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-journal").c_str());
    if (!error.empty()) return fail(Status::kFailed, error);
    sync_dir(dir_of(copy));
    return true;
}

// max() gives one row even when there are no sets, with NULL in it: the result is then true and
// `out` is empty. The times are text, so this takes the last in alphabetical order, which for
// their fixed form is the latest. An empty `pattern` stands for all patterns.
bool StationDb::last_reading_time(const std::string& pattern, std::string& out) {
    Stmt s(db_,
           "SELECT max(r.time) FROM reading_set r JOIN pattern p ON p.id = r.pattern_id "
           "WHERE ?1 = '' OR p.name = ?1");
    s.bind(1, pattern);
    if (s.step() != SQLITE_ROW)
        return fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed,
                    "cannot read the reading sets");
    out = s.text(0);
    return true;
}

bool StationDb::count_readings(int64_t& n) {
    Stmt s(db_, "SELECT count(*) FROM reading_set");
    if (s.step() != SQLITE_ROW) return fail_rc(s.rc(), "cannot read the reading sets");
    n = s.i64(0);
    return true;
}

// --- Corrections and events ------------------------------------------------------------

namespace {

// Indexed by the number of an EventKind, so the order must follow the enumeration. The words must
// also match the CHECK on event.kind, or add_event() is refused by the file.
const char* const kEventKinds[] = {"adjustment", "sta", "maintenance", "note"};

}  // namespace

const char* event_kind_name(EventKind k) {
    return kEventKinds[static_cast<int>(k)];
}

// An unknown word gives false and leaves k as it was.
bool event_kind_of(const std::string& word, EventKind& k) {
    for (int i = 0; i < 4; ++i)
        if (word == kEventKinds[i]) {
            k = static_cast<EventKind>(i);
            return true;
        }
    return false;
}

// True when the minute is free for that pattern. Voided and superseded sets do not count, so the
// minute of a voided set can be used again. `except` is the id of a set to leave out of the
// search: the one being corrected is still live while supersede_reading() asks.
bool StationDb::refuse_duplicate(const ReadingSet& r, int64_t pattern_id, int64_t except) {
    Stmt s(db_,
           "SELECT id FROM reading_set WHERE pattern_id = ? AND time = ? AND id != ? AND "
           "void_time IS NULL AND superseded_by IS NULL LIMIT 1");
    s.bind(1, pattern_id).bind(2, r.time).bind(3, except);
    int rc = s.step();
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW)
        return fail(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the reading sets");
    return fail(Status::kDuplicate,
                "pattern " + r.pattern + " has a reading set at " + r.time + " already");
}

// Fills in the correction fields of sets already loaded. The LEFT JOINs fetch the time of the set
// at the other end and still keep a row without one, such as a set that is voided and has no
// successor. Sets without a correction keep the fields they came with.
bool StationDb::read_corrections(std::vector<ReadingSet>& sets) {
    // Few sets are ever corrected: read those, and place them by id.
    Stmt s(db_,
           "SELECT r.id, r.void_time, r.void_reason, r.supersedes, r.superseded_by, a.time, "
           "b.time FROM reading_set r LEFT JOIN reading_set a ON a.id = r.supersedes "
           "LEFT JOIN reading_set b ON b.id = r.superseded_by WHERE r.void_time IS NOT NULL "
           "OR r.supersedes IS NOT NULL OR r.superseded_by IS NOT NULL");
    std::unordered_map<int64_t, size_t> at;
    for (size_t i = 0; i < sets.size(); ++i) at.emplace(sets[i].id, i);
    while (s.step() == SQLITE_ROW) {
        auto it = at.find(s.i64(0));
        // The query covers the whole file, so a corrected set outside the caller's pattern or
        // range of time is passed over here.
        if (it == at.end()) continue;
        ReadingSet& r = sets[it->second];
        r.void_time = s.text(1);
        r.void_reason = s.text(2);
        r.supersedes = s.i64(3);
        r.superseded_by = s.i64(4);
        r.supersedes_time = s.text(5);
        r.superseded_by_time = s.text(6);
    }
    if (s.rc() != SQLITE_DONE) {
        sets.clear();
        return fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed,
                    "cannot read the reading sets");
    }
    return true;
}

// Marks the set and keeps its row and readings; nothing is deleted. Whether it is still live is
// asked under the write lock, so if two programs void the same set the second is told kNotLive.
bool StationDb::void_reading(int64_t id, const std::string& when, const std::string& reason) {
    if (!begin()) return false;
    Stmt q(db_, "SELECT void_time IS NULL AND superseded_by IS NULL FROM reading_set WHERE id = ?");
    q.bind(1, id);
    int rc = q.step();
    if (rc != SQLITE_ROW) {
        rollback();
        if (rc == SQLITE_DONE) return fail(Status::kNotFound, "no such reading set");
        return fail(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the reading set");
    }
    if (q.i(0) == 0) {
        rollback();
        return fail(Status::kNotLive, describe(Status::kNotLive));
    }
    Stmt u(db_, "UPDATE reading_set SET void_time = ?, void_reason = ? WHERE id = ?");
    u.bind(1, when).bind(2, reason).bind(3, id);
    if (u.step() != SQLITE_DONE) {
        // fail() comes before the rollback, while the connection still holds SQLite's message on
        // the UPDATE.
        fail(is_busy(u.rc()) ? Status::kBusy : Status::kFailed, "cannot void the reading set");
        keep_error_and_rollback();
        return false;
    }
    return commit();
}

// Stores r as a new set in the place of old_id and links the two rows both ways. The old set stays
// in the file with its readings, but no longer counts as live: it can be neither voided nor
// superseded again.
bool StationDb::supersede_reading(int64_t old_id, ReadingSet& r) {
    if (!begin()) return false;
    // r.id goes back to 0 because insert_reading() may already have given it the id of a row that
    // the rollback takes away.
    auto refuse = [&](Status st, const std::string& what) {
        fail(st, what);
        keep_error_and_rollback();
        r.id = 0;
        return false;
    };
    Stmt q(db_,
           "SELECT r.pattern_id, p.name, r.void_time IS NULL AND r.superseded_by IS NULL, "
           "r.time FROM reading_set r JOIN pattern p ON p.id = r.pattern_id WHERE r.id = ?");
    q.bind(1, old_id);
    int rc = q.step();
    if (rc == SQLITE_DONE) return refuse(Status::kNotFound, "no such reading set");
    if (rc != SQLITE_ROW)
        return refuse(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the reading set");
    int64_t pattern_id = q.i64(0);
    std::string old_time = q.text(3);
    // The new row takes the old set's pattern id, so a set that names another pattern would be
    // filed under the wrong one.
    if (q.text(1) != r.pattern)
        return refuse(Status::kFailed, "a correction must be of the same pattern, " + q.text(1));
    if (q.i(2) == 0) return refuse(Status::kNotLive, describe(Status::kNotLive));
    // old_id is excepted because a correction may keep the time of the set it replaces, and that
    // set is not marked as superseded yet.
    if (!refuse_duplicate(r, pattern_id, old_id) || !insert_reading(r, pattern_id)) {
        keep_error_and_rollback();
        r.id = 0;
        return false;
    }
    // The links come after the insert: the new id is known only then, and with foreign keys on
    // superseded_by must name a row that exists.
    Stmt a(db_, "UPDATE reading_set SET superseded_by = ? WHERE id = ?");
    a.bind(1, r.id).bind(2, old_id);
    Stmt b(db_, "UPDATE reading_set SET supersedes = ? WHERE id = ?");
    b.bind(1, old_id).bind(2, r.id);
    if (a.step() != SQLITE_DONE || b.step() != SQLITE_DONE)
        return refuse(Status::kFailed, "cannot link the correction");
    if (!commit()) {
        r.id = 0;
        return false;
    }
    // Filled in after the commit, so that a failed one leaves these fields alone.
    r.supersedes = old_id;
    r.supersedes_time = old_time;
    return true;
}

bool StationDb::add_event(LogEvent& e) {
    if (!begin()) return false;
    Stmt find(db_, "SELECT id FROM pattern WHERE name = ?");
    find.bind(1, e.pattern);
    if (find.step() != SQLITE_ROW) {
        rollback();
        return fail(Status::kNotFound, "no pattern named '" + e.pattern + "'");
    }
    Stmt s(db_,
           "INSERT INTO event (pattern_id, time, kind, tower, quantity, from_value, to_value, "
           "note) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, find.i64(0)).bind(2, e.time).bind(3, std::string(event_kind_name(e.kind)));
    // No tower (0 or less) and no quantity (an empty text) are stored as NULL. The CHECKs admit
    // NULL, towers 1 to 6 and the words 'ratio' and 'phase', and would refuse 0 and ''.
    if (e.tower > 0)
        s.bind(4, e.tower);
    else
        s.bind(4, std::optional<double>());
    if (e.quantity.empty())
        s.bind(5, std::optional<double>());
    else
        s.bind(5, e.quantity);
    s.bind(6, e.from).bind(7, e.to).bind(8, e.note);
    if (s.step() != SQLITE_DONE) {
        fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed, "cannot store the event");
        keep_error_and_rollback();
        return false;
    }
    // Kept aside until the commit has gone through, so that e.id does not name a row that was
    // rolled back.
    int64_t id = sqlite3_last_insert_rowid(db_);
    if (!commit()) return false;
    e.id = id;
    return true;
}

// The conditions are all in one fixed text, and an empty argument makes its own condition true. As
// with the reading sets, an event at `since` is taken and one at `until` is not.
bool StationDb::load_events(const std::string& pattern, const std::string& since,
                            const std::string& until, std::vector<LogEvent>& out) {
    out.clear();
    Stmt s(db_,
           "SELECT e.id, e.time, p.name, e.kind, e.tower, e.quantity, e.from_value, e.to_value, "
           "e.note FROM event e JOIN pattern p ON p.id = e.pattern_id WHERE (?1 = '' OR p.name "
           "= ?1) AND (?2 = '' OR e.time >= ?2) AND (?3 = '' OR e.time < ?3) ORDER BY e.time, "
           "e.id");
    s.bind(1, pattern).bind(2, since).bind(3, until);
    while (s.step() == SQLITE_ROW) {
        LogEvent e;
        e.id = s.i64(0);
        e.time = s.text(1);
        e.pattern = s.text(2);
        event_kind_of(s.text(3), e.kind);
        // NULL reads as 0, the value that add_event() stores as NULL again.
        e.tower = s.i(4);
        e.quantity = s.text(5);
        e.from = s.od(6);
        e.to = s.od(7);
        e.note = s.text(8);
        out.push_back(std::move(e));
    }
    if (s.rc() != SQLITE_DONE) {
        out.clear();
        return fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed, "cannot read the events");
    }
    return true;
}

// --- Licence revisions ------------------------------------------------------------------

bool StationDb::keep_revision(const Pattern& p, std::string& effective) {
    // Copies the stored licence aside before store_revision() overwrites it. The copy gets a new
    // id, while the row in force keeps its own and with it the reading sets. `effective` goes both
    // ways: it comes back empty when there was nothing to keep, and as the present minute when it
    // was empty and a copy is made.
    auto bad = [&](int rc, const char* what) {
        return fail(is_busy(rc) ? Status::kBusy : Status::kFailed, what);
    };
    // Every statement is done with before the copy below: a table is dropped only while no
    // other statement is running.
    int64_t id = 0, sets = 0, rev = 0;
    {
        Stmt f(db_,
               "SELECT id, (SELECT count(*) FROM reading_set WHERE pattern_id = pattern.id) FROM "
               "pattern WHERE name = ? AND revision_of IS NULL");
        f.bind(1, p.name);
        int rc = f.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return bad(rc, "cannot read the pattern");
        if (rc == SQLITE_ROW) {
            id = f.i64(0);
            sets = f.i64(1);
        }
    }
    if (id == 0 || sets == 0) {
        effective.clear();  // a new pattern, or one without sets: from the start
        return true;
    }
    // The local time in the form the reading sets use, so that the two can be compared as text.
    if (effective.empty()) {
        Stmt now(db_, "SELECT strftime('%Y-%m-%dT%H:%M', 'now', 'localtime')");
        if (now.step() != SQLITE_ROW) return bad(now.rc(), "cannot read the clock");
        effective = now.text(0);
    }
    {
        // The id is chosen beforehand because the copied row brings its id along. The write lock
        // keeps another program from taking the same number meanwhile.
        Stmt next(db_, "SELECT max(id) + 1 FROM pattern");
        if (next.step() != SQLITE_ROW) return bad(next.rc(), "cannot keep the revision");
        rev = next.i64(0);
    }
    // The row and its towers, MPs and augmentations copied with every column they have.
    const char* steps[] = {
        "CREATE TEMP TABLE darock_rev AS SELECT * FROM pattern WHERE id = ?1",
        "UPDATE darock_rev SET id = ?2, name = char(31) || name || '#' || ?2, revision_of = ?1",
        "INSERT INTO pattern SELECT * FROM darock_rev",
        "DROP TABLE darock_rev",
    };
    // Each statement is prepared only when its turn comes, as those after the first need the table
    // that it makes. For pattern 4 named DAY and rev 9 the copy is called DAY#9 behind a control
    // character, with revision_of 4; the name must differ because the column is UNIQUE.
    for (const char* sql : steps) {
        Stmt q(db_, sql);
        q.bind(1, id);
        if (std::strstr(sql, "?2") != nullptr) q.bind(2, rev);
        if (q.step() != SQLITE_DONE) return bad(q.rc(), "cannot keep the revision");
    }
    // These rows are keyed by pattern_id and n, so a new pattern_id is enough to make the copies
    // unique. The pattern's own copy is in place by now, as the foreign keys demand.
    for (const char* table : {"tower", "mp", "augmentation"}) {
        std::string t = table;
        const std::string sqls[] = {
            "CREATE TEMP TABLE darock_rev AS SELECT * FROM " + t + " WHERE pattern_id = ?1",
            "UPDATE darock_rev SET pattern_id = ?2",
            "INSERT INTO " + t + " SELECT * FROM darock_rev",
            "DROP TABLE darock_rev",
        };
        for (const std::string& sql : sqls) {
            Stmt q(db_, sql.c_str());
            q.bind(1, id);
            if (sql.find("?2") != std::string::npos) q.bind(2, rev);
            if (q.step() != SQLITE_DONE) return bad(q.rc(), "cannot keep the revision");
        }
    }
    return true;
}

// The order matters: keep_revision() has to copy the old licence before put_pattern() writes over
// it. One transaction holds all steps, so the old licence is not lost if the new one cannot be
// stored.
bool StationDb::store_revision(const Station& st, Pattern& p, const std::string& effective) {
    if (!begin()) return false;
    std::string from = effective;
    if (!keep_revision(p, from) || !put_station(st) || !put_pattern(p)) {
        keep_error_and_rollback();
        return false;
    }
    // put_pattern() does not write `effective`, so it is set here, by the id that put_pattern()
    // has just filled in. `from` is empty for a licence in force from the start.
    Stmt u(db_, "UPDATE pattern SET effective = ? WHERE id = ?");
    u.bind(1, from).bind(2, p.id);
    if (u.step() != SQLITE_DONE) {
        fail(is_busy(u.rc()) ? Status::kBusy : Status::kFailed, "cannot store the pattern");
        keep_error_and_rollback();
        return false;
    }
    if (!commit()) return false;
    p.effective = from;
    return true;
}

// Gives the former licences and the one in force, ordered by the time from which each holds. An
// empty `effective` sorts before a time, and the row in force is chosen last, so that the stable
// sort keeps it behind a former one with the same time.
bool StationDb::load_revisions(const std::string& name, std::vector<Pattern>& out) {
    out.clear();
    Stmt s(db_,
           "SELECT r.name, r.effective FROM pattern r JOIN pattern p ON r.revision_of = p.id "
           "WHERE p.name = ?1 AND p.revision_of IS NULL UNION ALL SELECT name, effective FROM "
           "pattern WHERE name = ?1 AND revision_of IS NULL");
    s.bind(1, name);
    // The names are gathered first; each licence is then read whole by load_pattern() under its
    // stored name.
    std::vector<std::pair<std::string, std::string>> names;
    while (s.step() == SQLITE_ROW) names.push_back({s.text(0), s.text(1)});
    if (s.rc() != SQLITE_DONE)
        return fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed, "cannot read the licence");
    for (const auto& [n, eff] : names) {
        Pattern p;
        if (!load_pattern(n, p)) return false;
        // A former licence is stored under a made-up name; the caller gets it under the pattern's
        // own.
        p.name = name;
        p.effective = eff;
        out.push_back(std::move(p));
    }
    // In force from the start first; a revision stored later wins a tie.
    std::stable_sort(out.begin(), out.end(),
                     [](const Pattern& a, const Pattern& b) { return a.effective < b.effective; });
    return true;
}

// Runs in the caller's transaction and leaves its end to the caller. An unknown name is told apart
// from a read that failed.
bool StationDb::pattern_id(const std::string& name, int64_t& id) {
    Stmt find(db_, "SELECT id FROM pattern WHERE name = ?");
    find.bind(1, name);
    int rc = find.step();
    if (rc == SQLITE_ROW) {
        id = find.i64(0);
        return true;
    }
    if (rc == SQLITE_DONE) return fail(Status::kNotFound, "no pattern named '" + name + "'");
    return fail(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the patterns");
}

// Reads the head, the radials and the points with three queries. The caller holds the transaction
// that makes them belong together, and ends it.
bool StationDb::read_full_proof(int64_t id, FullProof& out) {
    out = FullProof{};
    Stmt h(db_,
           "SELECT f.id, p.name, f.imported, f.replaced, f.source FROM full_proof f "
           "JOIN pattern p ON p.id = f.pattern_id WHERE f.id = ?");
    h.bind(1, id);
    int rc = h.step();
    if (rc == SQLITE_DONE) return fail(Status::kNotFound, "no such full proof");
    if (rc != SQLITE_ROW)
        return fail(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the full proof");
    out.id = h.i64(0);
    out.pattern = h.text(1);
    out.imported = h.text(2);
    out.replaced = h.text(3);
    out.source = h.text(4);
    Stmt r(db_,
           "SELECT n, bearing_deg, inverse_field_mv_m, nd_inverse_field_mv_m FROM "
           "full_proof_radial WHERE proof_id = ? ORDER BY n");
    r.bind(1, id);
    // ns[i] is the stored number of out.radials[i]. With the numbers 1, 2 and 4 a point of radial
    // 4 is found at index 2, so a gap in the numbers does no harm.
    std::vector<int> ns;
    while (r.step() == SQLITE_ROW) {
        ns.push_back(r.i(0));
        out.radials.push_back({r.d(1), r.d(2), r.od(3), {}});
    }
    Stmt q(db_,
           "SELECT radial, point, distance_km, description, directional_mv_m, "
           "nondirectional_mv_m, mp FROM full_proof_point WHERE proof_id = ? ORDER BY radial, n");
    q.bind(1, id);
    while (q.step() == SQLITE_ROW) {
        auto at = std::find(ns.begin(), ns.end(), q.i(0));
        if (at == ns.end()) continue;
        FullProofPoint pt;
        pt.point = q.text(1);
        pt.distance_km = q.d(2);
        pt.description = q.text(3);
        pt.directional_mv_m = q.d(4);
        pt.nondirectional_mv_m = q.od(5);
        if (std::optional<double> mp = q.od(6)) pt.mp = static_cast<int>(*mp);
        out.radials[static_cast<size_t>(at - ns.begin())].points.push_back(std::move(pt));
    }
    if (r.rc() != SQLITE_DONE || q.rc() != SQLITE_DONE)
        return fail(Status::kFailed, "cannot read the full proof");
    return true;
}

bool StationDb::load_full_proof(const std::string& pattern, FullProof& out) {
    // SQLite refuses a BEGIN inside an open transaction, so this method, unlike load_pattern(),
    // cannot be used in the body of a write().
    if (!exec("BEGIN")) return false;
    int64_t pid = 0;
    if (!pattern_id(pattern, pid)) {
        keep_error_and_rollback();
        return false;
    }
    // The unique index full_proof_in_force admits one row per pattern whose `replaced` is NULL, so
    // there is at most one to find.
    Stmt f(db_, "SELECT id FROM full_proof WHERE pattern_id = ? AND replaced IS NULL");
    f.bind(1, pid);
    int rc = f.step();
    // If the row is found but read_full_proof() fails, that call has set the reason, and neither
    // branch below touches it.
    bool ok = rc == SQLITE_ROW && read_full_proof(f.i64(0), out);
    if (rc == SQLITE_DONE)
        fail(Status::kNotFound, "pattern " + pattern + " has no full proof");
    else if (rc != SQLITE_ROW)
        fail(is_busy(rc) ? Status::kBusy : Status::kFailed, "cannot read the full proof");
    // Ends the read after success as well: nothing was written, so the rollback loses nothing.
    keep_error_and_rollback();
    return ok;
}

// Finds a replaced proof too, which an older partial proof may still refer to by its id.
bool StationDb::load_full_proof_by_id(int64_t id, FullProof& out) {
    if (!exec("BEGIN")) return false;
    bool ok = read_full_proof(id, out);
    keep_error_and_rollback();
    return ok;
}

// Makes fp the proof in force for its pattern. `now` is used twice: as the time at which the
// former proof was replaced and as the time at which this one was imported.
bool StationDb::store_full_proof(FullProof& fp, const std::string& now) {
    if (!begin()) return false;
    auto bad = [&](Stmt& s, const char* what) {
        fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed, what);
        keep_error_and_rollback();
        return false;
    };
    int64_t pid = 0;
    if (!pattern_id(fp.pattern, pid)) {
        keep_error_and_rollback();
        return false;
    }
    // This must come before the insert: the unique index would refuse a second proof without a
    // `replaced` time. The former proof stays in the file, so partial proofs that refer to it
    // remain valid.
    Stmt old(db_, "UPDATE full_proof SET replaced = ? WHERE pattern_id = ? AND replaced IS NULL");
    old.bind(1, now).bind(2, pid);
    if (old.step() != SQLITE_DONE) return bad(old, "cannot store the full proof");
    Stmt ins(db_, "INSERT INTO full_proof (pattern_id, imported, source) VALUES (?, ?, ?)");
    ins.bind(1, pid).bind(2, now).bind(3, fp.source);
    if (ins.step() != SQLITE_DONE) return bad(ins, "cannot store the full proof");
    int64_t id = sqlite3_last_insert_rowid(db_);
    Stmt r(db_,
           "INSERT INTO full_proof_radial (proof_id, n, bearing_deg, inverse_field_mv_m, "
           "nd_inverse_field_mv_m) VALUES (?, ?, ?, ?, ?)");
    Stmt q(db_,
           "INSERT INTO full_proof_point (proof_id, radial, n, point, distance_km, description, "
           "directional_mv_m, nondirectional_mv_m, mp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Radials are numbered from 1 in the order of the list, and a point refers to its radial by
    // that number. The points start again at 1 for each radial, as their key includes it.
    int rn = 0;
    for (const FullProofRadial& rad : fp.radials) {
        ++rn;
        r.reset();
        r.bind(1, id)
            .bind(2, rn)
            .bind(3, rad.bearing_deg)
            .bind(4, rad.inverse_field_mv_m)
            .bind(5, rad.nd_inverse_field_mv_m);
        if (r.step() != SQLITE_DONE) return bad(r, "cannot store a radial");
        int pn = 0;
        for (const FullProofPoint& pt : rad.points) {
            q.reset();
            q.bind(1, id)
                .bind(2, rn)
                .bind(3, ++pn)
                .bind(4, pt.point)
                .bind(5, pt.distance_km)
                .bind(6, pt.description)
                .bind(7, pt.directional_mv_m)
                .bind(8, pt.nondirectional_mv_m);
            std::optional<double> mp;
            if (pt.mp) mp = *pt.mp;
            q.bind(9, mp);
            if (q.step() != SQLITE_DONE) return bad(q, "cannot store a full proof point");
        }
    }
    if (!commit()) return false;
    // fp is changed only after the commit, so a failure leaves it as the caller gave it.
    fp.id = id;
    fp.imported = now;
    fp.replaced.clear();
    return true;
}

// Gives the heads alone, latest id first, the one in force among them; the radials are left empty.
// load_full_proof_by_id() reads a proof whole.
bool StationDb::full_proof_history(const std::string& pattern, std::vector<FullProof>& out) {
    out.clear();
    Stmt s(db_,
           "SELECT f.id, p.name, f.imported, f.replaced, f.source FROM full_proof f JOIN "
           "pattern p ON p.id = f.pattern_id WHERE p.name = ? ORDER BY f.id DESC");
    s.bind(1, pattern);
    while (s.step() == SQLITE_ROW) {
        FullProof f;
        f.id = s.i64(0);
        f.pattern = s.text(1);
        f.imported = s.text(2);
        f.replaced = s.text(3);
        f.source = s.text(4);
        out.push_back(std::move(f));
    }
    if (s.rc() != SQLITE_DONE)
        return fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed,
                    "cannot read the full proofs");
    return true;
}

// full_proof_id must name a proof in the file, or the foreign key refuses the insert; the CHECK
// admits the methods 1 and 2. Head and points go in together or not at all.
bool StationDb::add_partial_proof(PartialProof& pp) {
    if (!begin()) return false;
    auto bad = [&](Stmt& s, const char* what) {
        fail(is_busy(s.rc()) ? Status::kBusy : Status::kFailed, what);
        keep_error_and_rollback();
        return false;
    };
    int64_t pid = 0;
    if (!pattern_id(pp.pattern, pid)) {
        keep_error_and_rollback();
        return false;
    }
    Stmt s(db_,
           "INSERT INTO partial_proof (pattern_id, full_proof_id, time, method, average) "
           "VALUES (?, ?, ?, ?, ?)");
    s.bind(1, pid)
        .bind(2, pp.full_proof_id)
        .bind(3, pp.time)
        .bind(4, pp.method)
        .bind(5, std::string(pp.average == ProofAverage::Log ? "log" : "arithmetic"));
    if (s.step() != SQLITE_DONE) return bad(s, "cannot store the partial proof");
    int64_t id = sqlite3_last_insert_rowid(db_);
    Stmt q(db_,
           "INSERT INTO partial_proof_point (session_id, n, bearing_deg, distance_km, "
           "directional_mv_m, nondirectional_mv_m, point) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The points are numbered from 1 in the order of the list, which load_partial_proofs() gives
    // back.
    int n = 0;
    for (const PartialPoint& p : pp.points) {
        q.reset();
        q.bind(1, id)
            .bind(2, ++n)
            .bind(3, p.bearing_deg)
            .bind(4, p.distance_km)
            .bind(5, p.directional_mv_m)
            .bind(6, p.nondirectional_mv_m)
            .bind(7, p.point);
        if (q.step() != SQLITE_DONE) return bad(q, "cannot store a partial proof point");
    }
    if (!commit()) return false;
    pp.id = id;
    return true;
}

// Reads the sessions and then their points in one transaction, and puts each point in its session
// by id, as load_readings() does. An empty `pattern` takes all patterns. It begins its own
// transaction, so it cannot run inside write().
bool StationDb::load_partial_proofs(const std::string& pattern, std::vector<PartialProof>& out) {
    out.clear();
    if (!exec("BEGIN")) return false;
    Stmt s(db_,
           "SELECT s.id, p.name, s.full_proof_id, s.time, s.method, s.average FROM "
           "partial_proof s JOIN pattern p ON p.id = s.pattern_id WHERE (?1 = '' OR p.name = ?1) "
           "ORDER BY s.time, s.id");
    s.bind(1, pattern);
    std::unordered_map<int64_t, size_t> at;
    while (s.step() == SQLITE_ROW) {
        PartialProof pp;
        pp.id = s.i64(0);
        pp.pattern = s.text(1);
        pp.full_proof_id = s.i64(2);
        pp.time = s.text(3);
        pp.method = s.i(4);
        // The CHECK on the column admits "log" and "arithmetic", so what is not the first is the
        // second.
        pp.average = s.text(5) == "log" ? ProofAverage::Log : ProofAverage::Arithmetic;
        at.emplace(pp.id, out.size());
        out.push_back(std::move(pp));
    }
    Stmt q(db_,
           "SELECT q.session_id, q.bearing_deg, q.distance_km, q.directional_mv_m, "
           "q.nondirectional_mv_m, q.point FROM partial_proof_point q JOIN partial_proof s ON "
           "s.id = q.session_id JOIN pattern p ON p.id = s.pattern_id WHERE (?1 = '' OR p.name = "
           "?1) ORDER BY q.session_id, q.n");
    q.bind(1, pattern);
    while (q.step() == SQLITE_ROW) {
        auto it = at.find(q.i64(0));
        if (it != at.end())
            out[it->second].points.push_back({q.d(1), q.d(2), q.d(3), q.od(4), q.text(5)});
    }
    bool ok = s.rc() == SQLITE_DONE && q.rc() == SQLITE_DONE;
    rollback();
    if (!ok) {
        out.clear();
        return fail(Status::kFailed, "cannot read the partial proofs");
    }
    return true;
}

// Gives the first row as SQLite words it: "ok" for a sound file, otherwise the first fault.
// integrity_report() is the one that lists several.
std::string StationDb::integrity_check() {
    Stmt s(db_, "PRAGMA integrity_check");
    if (s.step() != SQLITE_ROW) return "cannot check";
    return s.text(0);
}

}  // namespace darock
