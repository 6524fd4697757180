/*
 * Brings a SQLite database up to a declared schema by building SQL from table, column and index
 * definitions. The sync works in one transaction: each table is created or extended first, then
 * the indexes follow, since they may name columns that were just added. A separate helper lets
 * callers run such work once per key across threads.
 */
#include "platform/storage/sqlite_schema.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <chrono>
#include <set>
#include <stdexcept>

namespace velgrane::platform::storage {
namespace {

// Builds one column definition for both CREATE TABLE and ALTER TABLE. Adding a TEXT column "tags"
// without a declared default gives: "tags" TEXT DEFAULT '' NOT NULL. The type and the default are
// inserted as raw SQL, so they must come from the program's own definitions.
std::string column_sql(const ColumnDef& column, bool adding)
{
    std::string sql = quote(column.name) + " " + column.type;
    if (column.primary_key) {
        sql += column.unique ? " UNIQUE PRIMARY KEY" : " PRIMARY KEY";
    } else if (column.unique) {
        sql += " UNIQUE";
    }
    if (column.default_value) {
        sql += " DEFAULT " + *column.default_value;
    } else if (adding) {
        // SQLite adds a NOT NULL column to existing rows only with a default; the type's zero
        // fills the rows that were written before the column existed.
        sql += column.type == "TEXT" ? " DEFAULT ''" : column.type == "BLOB" ? " DEFAULT x''" : " DEFAULT 0";
    }
    return sql + " NOT NULL";
}

void create_table(SQLite::Database& db, const TableDef& table)
{
    std::string sql = "CREATE TABLE " + quote(table.name) + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        sql += (i ? ", " : "") + column_sql(table.columns[i], false);
    }
    db.exec(sql + ")");
}

void add_missing_columns(SQLite::Database& db, const TableDef& table)
{
    std::set<std::string> present;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table.name);
    while (query.executeStep()) {
        present.insert(query.getColumn(0).getString());
    }
    for (const ColumnDef& column : table.columns) {
        if (present.contains(column.name)) {
            continue;
        }
        // SQLite's ALTER TABLE cannot add a PRIMARY KEY or UNIQUE column. The exception leaves
        // sync_schema before its commit, so the whole sync is rolled back.
        if (column.primary_key || column.unique) {
            throw std::runtime_error("column " + column.name + " of table " + table.name + " cannot be added");
        }
        db.exec("ALTER TABLE " + quote(table.name) + " ADD COLUMN " + column_sql(column, true));
    }
}

} // namespace

// Doubles embedded quotes, so the identifier a"b becomes "a""b" and cannot end the quoted name
// early.
std::string quote(std::string_view identifier)
{
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::int64_t unix_time_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SQLite::Database open_database(const std::string& path, bool read_only)
{
    const int flags = read_only ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    return SQLite::Database(path, flags, busy_timeout_ms);
}

void sync_schema(SQLite::Database& db, const SchemaDef& schema)
{
    // IMMEDIATE takes the write lock before the tables are looked at, so two processes cannot both
    // find a table missing and both try to create it.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const TableDef& table : schema.tables) {
        if (db.tableExists(table.name)) {
            add_missing_columns(db, table);
        } else {
            create_table(db, table);
        }
    }
    for (const IndexDef& index : schema.indexes) {
        // IF NOT EXISTS goes by the name alone: an existing index keeps its old columns even when
        // the definition has changed, so a changed index needs a new name.
        std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " IF NOT EXISTS "
            + quote(index.name) + " ON " + quote(index.table) + " (";
        for (std::size_t i = 0; i < index.columns.size(); ++i) {
            sql += (i ? ", " : "") + quote(index.columns[i]);
        }
        db.exec(sql + ")");
    }
    transaction.commit();
}

void OncePerKey::run(const std::string& key, const std::function<void()>& work)
{
    std::shared_ptr<std::once_flag> flag;
    {
        // The lock covers only the lookup. The work runs outside it, so callers with different
        // keys do not wait for each other.
        std::lock_guard lock(mutex_);
        auto& slot = flags_[key];
        if (!slot) {
            slot = std::make_shared<std::once_flag>();
        }
        flag = slot;
    }
    // The work must not call run with its own key, as it would wait for itself.
    std::call_once(*flag, [&] {
        try {
            work();
        } catch (...) {
            // The work reports its own failures; an escaping one must not make call_once retry.
        }
    });
}

} // namespace velgrane::platform::storage
