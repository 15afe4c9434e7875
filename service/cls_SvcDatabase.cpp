/*
 * Creates, opens and upgrades the service's SQLite store, and wraps SQLite's C handles in C++
 * types that throw TSqlError. A new store and an older one pass through the same version scripts
 * inside one transaction, and the schema_version row in meta records how far a store has come.
 * Prepare hands out a TSqlStmt, which is bound, stepped and read column by column, and must be
 * Reset before it is bound again. Statements keep a plain pointer to the connection and read their
 * error texts from it. TTransaction rolls back unless Commit succeeded.
 */
#include "cls_SvcDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Dates are "yyyy-mm-dd" text, date-times "yyyy-mm-ddThh:nn:ss" text, instants (token and
// session times) Unix seconds. Flags are 0/1 integers.
const char* const kSchema = R"SQL(
CREATE TABLE meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

-- Client firms and what they own: policies, sites (a policy's premises), locations inside a
-- site, and the assets that are inspected.
CREATE TABLE clients (
  client_id INTEGER PRIMARY KEY,
  name      TEXT NOT NULL
);
CREATE TABLE policies (
  policy_no   TEXT PRIMARY KEY,
  client_id   INTEGER NOT NULL REFERENCES clients,
  description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE sites (
  site_id     INTEGER PRIMARY KEY,
  policy_no   TEXT NOT NULL REFERENCES policies,
  site_code   TEXT NOT NULL,            -- the "locationId" of the Location screen
  name        TEXT NOT NULL,            -- the works
  address     TEXT NOT NULL,
  UNIQUE (policy_no, site_code)
);
CREATE TABLE locations (
  location_id INTEGER PRIMARY KEY,
  site_id     INTEGER NOT NULL REFERENCES sites,
  name        TEXT NOT NULL
);
CREATE TABLE assets (
  asset_guid        TEXT PRIMARY KEY,
  site_id           INTEGER NOT NULL REFERENCES sites,
  location_id       INTEGER REFERENCES locations,
  registration_no   TEXT NOT NULL,
  description       TEXT NOT NULL,
  plant_block       TEXT NOT NULL DEFAULT '',
  unit_block        TEXT NOT NULL DEFAULT '',
  manufacturer      TEXT NOT NULL DEFAULT '',
  serial_no         TEXT NOT NULL DEFAULT '',
  safe_working_load TEXT NOT NULL DEFAULT '',
  status            TEXT NOT NULL DEFAULT ''   -- the asset status chosen on a report
);
CREATE INDEX assets_site ON assets (site_id);

-- Report types ("templateList"); a type is also a search category (its module code).
CREATE TABLE report_types (
  report_type     INTEGER PRIMARY KEY,
  title           TEXT NOT NULL,
  thorough_months INTEGER NOT NULL,   -- interval to the next thorough examination
  working_months  INTEGER NOT NULL    -- interval to the next in-service exam; 0 = none
);

CREATE TABLE reports (
  report_guid           TEXT PRIMARY KEY,
  report_id             INTEGER NOT NULL UNIQUE,
  report_type           INTEGER NOT NULL REFERENCES report_types,
  asset_guid            TEXT NOT NULL REFERENCES assets,
  site_id               INTEGER NOT NULL REFERENCES sites,      -- copies of the asset's,
  policy_no             TEXT NOT NULL REFERENCES policies,      -- for filtering
  inspection_date       TEXT NOT NULL,
  report_date           TEXT NOT NULL,      -- issued to the client ("received")
  next_thorough_date    TEXT,
  next_working_date     TEXT,
  result                TEXT NOT NULL,      -- 'Satisfactory', 'Defects Found', 'Not Available'
  not_available         INTEGER NOT NULL DEFAULT 0,
  not_available_reason  TEXT NOT NULL DEFAULT '',
  defect_level          INTEGER NOT NULL DEFAULT 0,  -- highest defect severity, 0 = none
  is_current            INTEGER NOT NULL DEFAULT 1,  -- latest report of its asset
  inspector             TEXT NOT NULL DEFAULT '',
  orientation           TEXT NOT NULL DEFAULT 'Portrait',
  ignore_overdue        INTEGER NOT NULL DEFAULT 0,  -- off the overdue list
  actions_complete      INTEGER NOT NULL DEFAULT 0,  -- actions reminder removed
  not_available_cleared INTEGER NOT NULL DEFAULT 0   -- off the not-available list
);
CREATE INDEX reports_policy_date ON reports (policy_no, report_date);
CREATE INDEX reports_asset ON reports (asset_guid, inspection_date);
CREATE INDEX reports_site ON reports (site_id);
CREATE INDEX reports_inspection ON reports (inspection_date);
CREATE INDEX reports_next_thorough ON reports (next_thorough_date);

-- A defect found on a report with the action it needs. Severity: 2 observation,
-- 3 repair within a time, 4 immediate repair (the defect levels of the alerts).
CREATE TABLE report_defects (
  defect_id       INTEGER PRIMARY KEY,
  report_guid     TEXT NOT NULL REFERENCES reports,
  seq             INTEGER NOT NULL,
  severity        INTEGER NOT NULL,
  defect          TEXT NOT NULL,
  action_required TEXT NOT NULL,
  repair_by       TEXT,
  completed       INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX report_defects_report ON report_defects (report_guid);

CREATE TABLE report_comments (
  comment_guid TEXT PRIMARY KEY,
  report_guid  TEXT NOT NULL REFERENCES reports,
  comment_date TEXT NOT NULL,
  user_id      INTEGER REFERENCES users,
  comment_by   TEXT NOT NULL,
  comment      TEXT NOT NULL
);
CREATE INDEX report_comments_report ON report_comments (report_guid);

-- Documents attached to an asset: stored here (content) or a link to a file elsewhere.
CREATE TABLE asset_documents (
  doc_guid    TEXT PRIMARY KEY,
  asset_guid  TEXT NOT NULL REFERENCES assets,
  description TEXT NOT NULL,
  file_unc    TEXT NOT NULL,       -- link: the full path; stored: the file name
  is_link     INTEGER NOT NULL,
  file_size   INTEGER NOT NULL DEFAULT 0,
  content     BLOB,
  uploaded_by INTEGER REFERENCES users,
  uploaded_at TEXT NOT NULL
);
CREATE INDEX asset_documents_asset ON asset_documents (asset_guid);

-- Users. Passwords only as PBKDF2-HMAC-SHA256 hashes with their own salt and count.
CREATE TABLE users (
  user_id        INTEGER PRIMARY KEY,
  email          TEXT NOT NULL UNIQUE COLLATE NOCASE,
  user_name      TEXT NOT NULL,
  full_name      TEXT NOT NULL,
  client_id      INTEGER REFERENCES clients,   -- NULL for the operator's own staff
  roles          TEXT NOT NULL DEFAULT '',     -- role names, comma-separated
  tembra_user    INTEGER NOT NULL DEFAULT 0,
  shared_account INTEGER NOT NULL DEFAULT 0,
  sign_off_list  TEXT NOT NULL DEFAULT '',     -- report types, comma-separated
  pw_salt        BLOB NOT NULL,
  pw_hash        BLOB NOT NULL,
  pw_iterations  INTEGER NOT NULL,
  pw_changed_at  INTEGER NOT NULL,
  app_config     TEXT NOT NULL                 -- the settings object, JSON
  -- and, from the second version, the password's expiry (kSecondVersion)
);
-- Policies a user may see (an operator user sees every policy), and the choice the user
-- made last in the policy filter.
CREATE TABLE user_policies (
  user_id       INTEGER NOT NULL REFERENCES users,
  policy_no     TEXT NOT NULL REFERENCES policies,
  last_selected INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, policy_no)
);

-- A logon session: what the client keeps "for the current logon" lives here.
CREATE TABLE sessions (
  session_id    INTEGER PRIMARY KEY,
  user_id       INTEGER NOT NULL REFERENCES users,
  app_id        TEXT NOT NULL DEFAULT '',
  started_at    INTEGER NOT NULL,
  all_policies  INTEGER NOT NULL DEFAULT 1,   -- policy filter: everything the user may see
  filter_active INTEGER NOT NULL DEFAULT 0,   -- session data filter
  filter_info   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX sessions_user ON sessions (user_id, session_id);
CREATE TABLE session_policies (
  session_id INTEGER NOT NULL REFERENCES sessions,
  policy_no  TEXT NOT NULL REFERENCES policies,
  PRIMARY KEY (session_id, policy_no)
);
-- Bearer tokens, only as SHA-256 hashes.
CREATE TABLE api_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions,
  user_id    INTEGER NOT NULL REFERENCES users,
  issued_at  INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX api_tokens_expiry ON api_tokens (expires_at);
CREATE TABLE password_resets (
  reset_id     INTEGER PRIMARY KEY,
  email        TEXT NOT NULL,
  user_id      INTEGER REFERENCES users,       -- NULL when no user has that address
  requested_at INTEGER NOT NULL,
  remote_addr  TEXT NOT NULL DEFAULT ''
);

-- Screens' settings and grid layouts per user. category_code is the search category for
-- the Search screen and 0 elsewhere. Defaults apply until a user saves their own.
CREATE TABLE screen_defaults (
  module   TEXT PRIMARY KEY,
  settings TEXT NOT NULL              -- JSON object of the screen's own settings
);
CREATE TABLE screen_settings (
  user_id       INTEGER NOT NULL REFERENCES users,
  module        TEXT NOT NULL,
  category_code INTEGER NOT NULL DEFAULT 0,
  settings      TEXT NOT NULL,
  PRIMARY KEY (user_id, module, category_code)
);
CREATE TABLE grid_defaults (
  module   TEXT NOT NULL,
  grid_key TEXT NOT NULL,
  layout   TEXT NOT NULL,             -- {"groupFields": [...], "listFields": [...]}
  PRIMARY KEY (module, grid_key)
);
CREATE TABLE grid_layouts (
  user_id       INTEGER NOT NULL REFERENCES users,
  module        TEXT NOT NULL,
  category_code INTEGER NOT NULL DEFAULT 0,
  grid_key      TEXT NOT NULL,
  layout        TEXT NOT NULL,
  PRIMARY KEY (user_id, module, category_code, grid_key)
);
-- The members of a report row that a report grid may show ("availableFields"), and which
-- of them can be searched. column_sql is our own expression over the report query.
CREATE TABLE report_fields (
  seq           INTEGER PRIMARY KEY,
  field_title   TEXT NOT NULL,
  sql_data_type TEXT NOT NULL,
  json_binding  TEXT NOT NULL UNIQUE,
  search_type   TEXT NOT NULL,
  alignment     TEXT NOT NULL DEFAULT 'taLeftJustify',
  editor_type   TEXT NOT NULL DEFAULT 'KavlinEditText',
  searchable    INTEGER NOT NULL DEFAULT 1,
  column_sql    TEXT NOT NULL
);

-- Files of the client offered as upgrades ("appVersions").
CREATE TABLE app_files (
  file_id        INTEGER PRIMARY KEY,
  filename       TEXT NOT NULL,
  release_id     INTEGER NOT NULL,
  is_beta        INTEGER NOT NULL DEFAULT 0,
  title          TEXT NOT NULL,
  version_string TEXT NOT NULL,
  release_date   TEXT NOT NULL,
  details        TEXT NOT NULL DEFAULT '',
  content        BLOB NOT NULL,
  file_checksum  TEXT NOT NULL,      -- MD5, 32 upper-case hex digits
  file_size      INTEGER NOT NULL
);
)SQL";

// The second version: per-user password expiry and the temporary passwords of resets. A new
// store is made as the first version and raised, so an older store raised on opening ends up
// exactly as a new one.
const char* const kSecondVersion = R"SQL(
-- From pw_change_due on, the user must choose a new password (NULL: never). A change sets it
-- pw_lifetime_days on (0: the password does not expire).
ALTER TABLE users ADD COLUMN pw_change_due INTEGER;
ALTER TABLE users ADD COLUMN pw_lifetime_days INTEGER NOT NULL DEFAULT 0;

-- The temporary password a reset mailed, at most one per user: good for one logon until it
-- expires, beside the user's own password. The session it logged on may use it once more as
-- the old password of the change that follows.
CREATE TABLE temp_passwords (
  user_id       INTEGER PRIMARY KEY REFERENCES users,
  pw_salt       BLOB NOT NULL,
  pw_hash       BLOB NOT NULL,
  pw_iterations INTEGER NOT NULL,
  issued_at     INTEGER NOT NULL,
  expires_at    INTEGER NOT NULL,
  used_session  INTEGER REFERENCES sessions    -- NULL until it has been used to log on
);
)SQL";

// The third version: an offered file's bytes are kept in pieces of their own, so a part is
// read without loading the whole file, and the entries' rows stay small.
const char* const kThirdVersion = R"SQL(
CREATE TABLE app_file_parts (
  file_id INTEGER NOT NULL REFERENCES app_files ON DELETE CASCADE,
  start   INTEGER NOT NULL,   -- where the piece's first byte lies in the file
  data    BLOB NOT NULL,
  PRIMARY KEY (file_id, start)
);
INSERT INTO app_file_parts (file_id, start, data)
  WITH RECURSIVE pieces(file_id, start) AS (
    SELECT file_id, 0 FROM app_files WHERE length(content) > 0
    UNION ALL
    SELECT p.file_id, p.start + 262144 FROM pieces p JOIN app_files f ON f.file_id = p.file_id
    WHERE p.start + 262144 < length(f.content))
  SELECT p.file_id, p.start, substr(f.content, p.start + 1, 262144)
  FROM pieces p JOIN app_files f ON f.file_id = p.file_id;
ALTER TABLE app_files DROP COLUMN content;
)SQL";

// The fourth version: the data filter a user's new sessions start from (set by the firm's
// administrators; the demo has some).
const char* const kFourthVersion = R"SQL(
ALTER TABLE users ADD COLUMN start_filter_active INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN start_filter_info TEXT NOT NULL DEFAULT '';
)SQL";

// SQLite keeps these settings per connection, so both ways of opening a store run them. They must
// come before a transaction begins, because foreign_keys cannot be switched inside one. A negative
// cache_size counts KiB: -131072 is 128 MiB.
const char* const kConnectionPragmas =
    "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -131072;";

// The store holds password hashes and tokens: owner-only. SQLite gives its -wal and -shm
// files the mode of the store's own file, so a store made (or found) owner-only keeps them so.
void MakeOwnerOnly(const std::string& path) {
  // The empty suffix is the store itself; the others are side files an earlier run may have left
  // behind with a wider mode.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is left alone, as is a file that is missing
    // or already owner-only. The mask keeps the owner's bits and drops the rest: 0644 becomes
    // 0600.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0)
      ::chmod(file.c_str(), st.st_mode & 0700);
  }
}

sqlite3* OpenRaw(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX leaves the connection without a lock of its own, so two threads must not
  // use it or its statements at the same time.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives back a handle even when opening fails, and the detailed message lives
    // in it. The text must therefore be copied before the close; without a handle only the general
    // text for the code is left.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw TSqlError("cannot open the database " + path + ": " + msg);
  }
  // When another connection holds a lock, calls wait up to 5 seconds before they fail as busy.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

// Compiles only the first statement in the text; scripts of several go through ExecScript. The
// length is passed along, so the view need not end in a NUL. On an error SQLite leaves the
// statement pointer null, so throwing here leaks nothing although the destructor will not run.
TSqlStmt::TSqlStmt(sqlite3* db, std::string_view sql) : fDb(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &fStmt, nullptr) != SQLITE_OK)
    throw TSqlError(std::string("SQL error: ") + sqlite3_errmsg(db));
}

// Ownership of the statement moves over. The source keeps a null pointer, which its destructor may
// finalize harmlessly; otherwise the same statement would be finalized twice.
TSqlStmt::TSqlStmt(TSqlStmt&& other) noexcept : fDb(other.fDb), fStmt(other.fStmt) {
  other.fStmt = nullptr;
}

TSqlStmt::~TSqlStmt() { sqlite3_finalize(fStmt); }

namespace {
// A bind fails, for example, when the index has no matching parameter or when the statement has
// been stepped and not yet Reset.
void CheckBind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw TSqlError(std::string("SQL bind error: ") + sqlite3_errmsg(db));
}
}  // namespace

// Parameter indexes count from 1, while the column indexes of the readers below count from 0. Each
// Bind returns the statement so that calls can be chained.
TSqlStmt& TSqlStmt::Bind(int index, int64_t value) {
  CheckBind(fDb, sqlite3_bind_int64(fStmt, index, value));
  return *this;
}

TSqlStmt& TSqlStmt::Bind(int index, double value) {
  CheckBind(fDb, sqlite3_bind_double(fStmt, index, value));
  return *this;
}

TSqlStmt& TSqlStmt::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may point into a
  // temporary string that is gone before Step.
  CheckBind(fDb, sqlite3_bind_text64(fStmt, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8));
  return *this;
}

TSqlStmt& TSqlStmt::Bind(int index, TSqlNull) {
  CheckBind(fDb, sqlite3_bind_null(fStmt, index));
  return *this;
}

TSqlStmt& TSqlStmt::Bind(int index, TSqlBlob value) {
  // A zero-length blob is still a blob, not NULL.
  static const char empty = 0;
  // SQLite binds NULL when the pointer is null, which an empty value may well carry. Pointing at
  // the static byte with size 0 keeps it an empty blob, which a NOT NULL column accepts.
  CheckBind(fDb, sqlite3_bind_blob64(fStmt, index, value.Size ? value.Data : &empty, value.Size,
                                     SQLITE_TRANSIENT));
  return *this;
}

// True means a row is ready for the column readers, false that the statement has finished. Any
// other result throws, including a lock that outlasted the busy timeout.
bool TSqlStmt::Step() {
  const int rc = sqlite3_step(fStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw TSqlError(std::string("SQL error: ") + sqlite3_errmsg(fDb));
}

// Steps to the end and discards any rows, for statements run for their effect. It does not reset
// the statement, so running it again with new values needs Reset first.
void TSqlStmt::Run() {
  while (Step()) {
  }
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step, which Step
// has already thrown. Clearing the bindings turns every parameter back to NULL, so a value from
// the previous run cannot slip into the next.
void TSqlStmt::Reset() {
  sqlite3_reset(fStmt);
  sqlite3_clear_bindings(fStmt);
}

// The column readers are valid only after Step returned true. Ask IsNull before reading the value,
// since SQLite leaves the reported type undefined once a reader has converted it.
bool TSqlStmt::IsNull(int col) const { return sqlite3_column_type(fStmt, col) == SQLITE_NULL; }
// NULL reads as 0 here and in Dbl, so where the difference matters the caller must ask IsNull.
int64_t TSqlStmt::Int(int col) const { return sqlite3_column_int64(fStmt, col); }
double TSqlStmt::Dbl(int col) const { return sqlite3_column_double(fStmt, col); }

std::string TSqlStmt::Text(int col) const {
  // The text is fetched before its size because sqlite3_column_text may convert the value, and the
  // byte count must be that of the converted UTF-8. Using the count also keeps embedded NULs. NULL
  // gives an empty string.
  const auto* p = sqlite3_column_text(fStmt, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(fStmt, col))
           : std::string();
}

std::vector<uint8_t> TSqlStmt::Blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(fStmt, col));
  // SQLite returns a null pointer for NULL and for a zero-length blob alike, so both come back as
  // an empty vector.
  return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(fStmt, col)) : std::vector<uint8_t>();
}

// Opens a store that must already exist, reads its version, raises an older one to SchemaVersion
// and refuses anything else.
std::unique_ptr<TSvcDatabase> TSvcDatabase::OpenExisting(const std::string& path) {
  std::error_code ec;
  // With the error code passed in, a missing path, a directory or an unreadable folder all end in
  // this message instead of a filesystem exception. The open below also lacks SQLITE_OPEN_CREATE,
  // so a mistyped path does not leave an empty store behind.
  if (!std::filesystem::is_regular_file(path, ec))
    throw TSqlError("the database " + path + " does not exist (make one with: orvex-service seed --db " + path + ")");
  // Done before SQLite opens the store, because side files made from then on take over the mode
  // they find on it.
  MakeOwnerOnly(path);
  // The connection gets its owner at once, so the throws further down close it.
  std::unique_ptr<TSvcDatabase> db(new TSvcDatabase(OpenRaw(path, SQLITE_OPEN_READWRITE)));
  db->ExecScript(kConnectionPragmas);
  // -1 stands for no version found: the meta table or its row is missing, or reading it failed.
  // Text that is not a number becomes 0 through atoi. Neither value enters the upgrade, and both
  // are refused below.
  int version = -1;
  try {
    // The statement ends with the try block, so its unfinished read is closed before the upgrade
    // starts its transaction.
    auto st = db->Prepare("SELECT value FROM meta WHERE key = 'schema_version'");
    if (st.Step()) version = std::atoi(st.Text(0).c_str());
  } catch (const TSqlError&) {
    version = -1;
  }
  if (version >= 1 && version < SchemaVersion) {
    // SQLite's schema changes are transactional. If a script fails, the destructor rolls back all
    // of them and the store keeps its old tables and its old version number.
    TTransaction tx(*db);
    // Each script builds on the one before, so they run in order and a store starts with the first
    // it lacks: version 1 runs all three, version 2 skips this one.
    if (version < 2) db->ExecScript(kSecondVersion);
    // Cuts each file into pieces of 262144 bytes before the old column is dropped. A file of
    // 600000 bytes gets pieces starting at 0, 262144 and 524288, the last holding 75712 bytes; an
    // empty file gets none. The + 1 in the script is there because substr counts from 1 while
    // start counts from 0.
    if (version < 3) db->ExecScript(kThirdVersion);
    // Needs no test of its own, since every store that enters this block lacks the newest step.
    // Once a later version is added, this line needs a guard like the two above.
    db->ExecScript(kFourthVersion);
    db->Prepare("UPDATE meta SET value = ? WHERE key = 'schema_version'")
        .BindAll(std::to_string(SchemaVersion))
        .Run();
    tx.Commit();
    version = SchemaVersion;
  }
  // Also catches a store with a higher number than this program knows: it is refused, not lowered.
  if (version != SchemaVersion)
    throw TSqlError(path + " is not a database of this service (schema version " +
                    std::to_string(version) + ", expected " + std::to_string(SchemaVersion) + ")");
  return db;
}

// Makes an empty store at a path where nothing exists yet, with the full schema and its version
// number.
std::unique_ptr<TSvcDatabase> TSvcDatabase::CreateNew(const std::string& path) {
  std::error_code ec;
  // This check gives the clearer message; the O_EXCL flag below is what actually keeps an existing
  // file from being taken over, even one that appears in between.
  if (std::filesystem::exists(path, ec)) throw TSqlError("the file " + path + " already exists");
  // Made owner-only before SQLite sees it, so it is never readable by others, not even briefly.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw TSqlError("cannot create the database " + path);
  ::close(fd);
  // SQLite treats the zero-length file just made as a new, empty database and keeps its mode.
  std::unique_ptr<TSvcDatabase> db(
      new TSvcDatabase(OpenRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)));
  // WAL lets a test read or change the store while the service has it open.
  db->ExecScript("PRAGMA journal_mode = WAL;");
  // The WAL mode set above is stored in the file itself, which is why OpenExisting does not set
  // it. These settings are not stored and have to follow on each open.
  db->ExecScript(kConnectionPragmas);
  TTransaction tx(*db);
  // The base schema stays as the first version had it, with app_files.content still present,
  // because the third script reads that column and then drops it. A change to the tables belongs
  // in a new version script; editing this text would make new stores differ from upgraded ones.
  db->ExecScript(kSchema);
  db->ExecScript(kSecondVersion);
  db->ExecScript(kThirdVersion);
  db->ExecScript(kFourthVersion);
  // Written in the same transaction as the tables, so a store that carries a version number has
  // its whole schema. OpenExisting later updates this row and relies on it being there.
  db->Prepare("INSERT INTO meta (key, value) VALUES ('schema_version', ?)")
      .BindAll(std::to_string(SchemaVersion))
      .Run();
  tx.Commit();
  return db;
}

// sqlite3_close_v2 accepts null, so destruction after Close does nothing. If statements are still
// alive, SQLite puts off the real closing until the last of them is finalized.
TSvcDatabase::~TSvcDatabase() { sqlite3_close_v2(fDb); }

TSqlStmt TSvcDatabase::Prepare(std::string_view sql) {
  if (!fDb) throw TSqlError("the database is closed");
  return TSqlStmt(fDb, sql);
}

// Clearing the pointer makes a later Prepare or ExecScript throw and a second Close harmless.
// Statements already handed out keep their own pointer to the connection.
void TSvcDatabase::Close() {
  sqlite3_close_v2(fDb);
  fDb = nullptr;
}

// Runs all statements in a NUL-terminated script, stopping at the first that fails. What ran
// before the failure stays in effect unless a transaction surrounds the call, so callers that
// change several things open a TTransaction first.
void TSvcDatabase::ExecScript(const char* sql) {
  if (!fDb) throw TSqlError("the database is closed");
  char* err = nullptr;
  if (sqlite3_exec(fDb, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is allocated by SQLite, so it is copied and then released with sqlite3_free
    // before the throw.
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw TSqlError("SQL error: " + msg);
  }
}

// The value belongs to the connection, not to a statement: read it before the next insert into a
// rowid table replaces it.
int64_t TSvcDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(fDb); }

// Reads a slice of one stored value through SQLite's incremental BLOB interface, without loading
// the whole value. RowId is the table's rowid. The result is shorter than Length when the value
// ends first, and empty when the offset lies outside it.
std::vector<uint8_t> TSvcDatabase::ReadBlobPart(const char* Table, const char* Column, int64_t RowId,
                                                int64_t Offset, int64_t Length) {
  sqlite3_blob* blob = nullptr;
  // A NULL value cannot be opened as a BLOB: nothing to read.
  if (sqlite3_blob_open(fDb, "main", Table, Column, RowId, 0, &blob) != SQLITE_OK) {
    // A row that does not exist ends here too and gives the same empty result as a NULL value.
    // Closing a null handle does nothing.
    sqlite3_blob_close(blob);
    return {};
  }
  const int64_t size = sqlite3_blob_bytes(blob);
  std::vector<uint8_t> out;
  if (Offset >= 0 && Offset < size && Length > 0) {
    // sqlite3_blob_read fails if asked to go past the end, so the length is cut to what is left.
    // For a value of 300000 bytes, offset 262144 and length 262144 give 37856 bytes. The size came
    // from SQLite as an int, so the casts on the next line cannot overflow.
    out.resize(static_cast<size_t>(std::min(Length, size - Offset)));
    if (sqlite3_blob_read(blob, out.data(), static_cast<int>(out.size()), static_cast<int>(Offset)) != SQLITE_OK) {
      sqlite3_blob_close(blob);
      throw TSqlError(std::string("Reading a stored value failed: ") + sqlite3_errmsg(fDb));
    }
  }
  sqlite3_blob_close(blob);
  return out;
}

// Gives an empty string once the store is closed.
std::string TSvcDatabase::Path() const {
  const char* path = fDb ? sqlite3_db_filename(fDb, "main") : nullptr;
  return path ? path : "";
}

TSvcDatabase::TTransaction::TTransaction(TSvcDatabase& db) : fDb(db) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not at the first change halfway through. SQLite does not nest BEGIN, so a second TTransaction
  // on the same connection throws. In that case the destructor does not run and the outer
  // transaction is left alone.
  fDb.ExecScript("BEGIN IMMEDIATE");
}

TSvcDatabase::TTransaction::~TTransaction() {
  if (!fDone) {
    // The destructor may run while another exception is unwinding, where a second one would end
    // the program. ROLLBACK can fail harmlessly, for instance when SQLite has already rolled back
    // by itself after an error.
    try {
      fDb.ExecScript("ROLLBACK");
    } catch (...) {
    }
  }
}

void TSvcDatabase::TTransaction::Commit() {
  fDb.ExecScript("COMMIT");
  // Set only once COMMIT has succeeded. If it throws, the flag stays false and the destructor
  // still rolls back.
  fDone = true;
}
