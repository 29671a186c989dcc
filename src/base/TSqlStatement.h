#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova {

// One prepared statement of its own (not a connection's cache), finalized
// when it goes. Every failure throws EDatabaseError with SQLite's message.
class TSqlStatement {
public:
    TSqlStatement(sqlite3* db, std::string_view sql);
    ~TSqlStatement();
    TSqlStatement(TSqlStatement&& other) noexcept;
    TSqlStatement& operator=(TSqlStatement&&) = delete;
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    TSqlStatement& Bind(int index, std::int64_t value);
    // The text is copied, so it need not outlive the statement.
    TSqlStatement& Bind(int index, std::string_view text);
    TSqlStatement& BindNull(int index);
    // Bytes bound as a blob, copied.
    TSqlStatement& BindBlob(int index, std::string_view bytes);

    // True while a row is there, false once the statement is done.
    bool Step();
    // Runs a statement that returns no rows, then makes it ready for new
    // bindings.
    void Run();
    void Reset();

    [[nodiscard]] std::int64_t Int(int column) const;
    [[nodiscard]] bool IsNull(int column) const;
    // The column's bytes, valid until the next Step or Reset.
    [[nodiscard]] std::string_view TextView(int column) const;
    [[nodiscard]] std::string Text(int column) const { return std::string(TextView(column)); }
    // The column's bytes as a blob (a text's bytes for a text), valid
    // until the next Step or Reset.
    [[nodiscard]] std::span<const unsigned char> BlobView(int column) const;
    [[nodiscard]] sqlite3_stmt* Get() const { return FStmt; }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// Runs SQL that returns no rows (several statements may follow each other).
void ExecSql(sqlite3* db, const std::string& sql);

// A transaction that rolls back when it goes unless Commit() ran, so a
// failure anywhere inside leaves the database as it was.
class TSqlTransaction {
public:
    // `begin` is the statement that opens it: "BEGIN" or "BEGIN IMMEDIATE".
    explicit TSqlTransaction(sqlite3* db, const char* begin = "BEGIN");
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    void Commit();

private:
    sqlite3* FDb;
    bool FOpen = true;
};

} // namespace kestrova
