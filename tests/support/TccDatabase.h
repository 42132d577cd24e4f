#pragma once
// Fixture privacy databases: a TCC.db with an "access" table, made with sqlite3.
#include <array>
#include <string>
#include <vector>

// One row of (service, client, client_type, auth_value), each an SQL literal ("'kTCCServiceCamera'", "2",
// "NULL", "X'00'"), so that a test can store NULLs and wrong types. The columns have no declared type.
using TccRow = std::array<std::string, 4>;

// Writes the database at `path` (parent folders made; an existing file is replaced) and returns `path`.
std::string writeTccDatabase(const std::string& path, const std::vector<TccRow>& rows);
