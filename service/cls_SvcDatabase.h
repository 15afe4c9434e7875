#pragma once
// The stand-in's SQLite store. Every value goes in as a bound parameter: the SQL text of a
// statement is always one of our own constants, never built from what a client sent.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class TSqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSqlNull {};
struct TSqlBlob {
  const void* Data;
  size_t Size;
};

class TSqlStmt {
 public:
  TSqlStmt(sqlite3* db, std::string_view sql);
  TSqlStmt(TSqlStmt&& other) noexcept;
  TSqlStmt(const TSqlStmt&) = delete;
  TSqlStmt& operator=(const TSqlStmt&) = delete;
  ~TSqlStmt();

  // Parameters are numbered from 1, as SQLite numbers them.
  TSqlStmt& Bind(int index, int64_t value);
  TSqlStmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  TSqlStmt& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value)); }
  TSqlStmt& Bind(int index, double value);
  TSqlStmt& Bind(int index, std::string_view value);
  TSqlStmt& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
  TSqlStmt& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
  TSqlStmt& Bind(int index, TSqlNull);
  TSqlStmt& Bind(int index, TSqlBlob value);
  template <class T>
  TSqlStmt& Bind(int index, const std::optional<T>& value) {
    return value ? Bind(index, *value) : Bind(index, TSqlNull{});
  }
  // Binds the values to parameters 1, 2, ... in order.
  template <class... A>
  TSqlStmt& BindAll(const A&... values) {
    int i = 0;
    (Bind(++i, values), ...);
    return *this;
  }

  bool Step();  // true while there is a row to read
  void Run();   // steps to the end; for statements that return no rows
  void Reset();

  bool IsNull(int col) const;
  int64_t Int(int col) const;
  double Dbl(int col) const;
  std::string Text(int col) const;
  std::vector<uint8_t> Blob(int col) const;

 private:
  sqlite3* fDb;
  sqlite3_stmt* fStmt = nullptr;
};

class TSvcDatabase {
 public:
  // Opens an existing store, raising one of an earlier schema version to the current one;
  // throws TSqlError with a clear message when it is missing or not one of ours.
  static std::unique_ptr<TSvcDatabase> OpenExisting(const std::string& path);
  // Creates a new, empty store with the current schema; the file must not exist yet.
  static std::unique_ptr<TSvcDatabase> CreateNew(const std::string& path);
  ~TSvcDatabase();

  TSqlStmt Prepare(std::string_view sql);
  // Runs one of our own fixed scripts (schema, pragmas); never text from outside.
  void ExecScript(const char* sql);
  int64_t LastInsertId() const;
  // Up to Length bytes from Offset of a BLOB (table and column are our own constants), read
  // without loading the whole value; empty past its end or when the value is NULL.
  std::vector<uint8_t> ReadBlobPart(const char* Table, const char* Column, int64_t RowId, int64_t Offset,
                                    int64_t Length);
  // The store's file, as an absolute path.
  std::string Path() const;
  // Closes the connection at shutdown (the caller holds Lock()); later use throws.
  void Close();

  // One connection serves every request thread; whoever uses it holds this lock.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(fMutex); }

  class TTransaction {
   public:
    explicit TTransaction(TSvcDatabase& db);
    ~TTransaction();  // rolls back unless committed
    void Commit();

   private:
    TSvcDatabase& fDb;
    bool fDone = false;
  };

  static constexpr int SchemaVersion = 4;

 private:
  explicit TSvcDatabase(sqlite3* db) : fDb(db) {}
  sqlite3* fDb;
  std::mutex fMutex;
};
