/*
 * Builds one SQL script, the table and then one INSERT for each row, and runs it in a single
 * sqlite3_exec.
 */
#include "support/TccDatabase.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

std::string writeTccDatabase(const std::string& path, const std::vector<TccRow>& rows) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // An old database would already hold the table, and CREATE TABLE would fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    std::string sql = "CREATE TABLE access (service, client, client_type, auth_value, auth_reason, "
                      "last_modified);";
    // The values go in unquoted, so a text must bring its own quotes.
    for (const auto& [service, client, type, value] : rows)
        sql +=
            "INSERT INTO access VALUES (" + service + ", " + client + ", " + type + ", " + value + ", 0, 0);";
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied first, because sqlite3_free releases the text that the exception needs.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (status != SQLITE_OK) throw std::runtime_error("cannot fill " + path + ": " + message);
    return path;
}
