// build-db: makes a SQLite database file from SQL text (the shipped sample
// city is kept in the repository as readable SQL). The target is written
// to a temporary name first and renamed into place, so a failed build never
// leaves a half-made database behind.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: build-db SQL-FILE DB-FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "build-db: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream sql;
    sql << in.rdbuf();

    const std::filesystem::path target = argv[2];
    const std::filesystem::path temporary = target.string() + ".tmp";
    std::filesystem::remove(temporary);
    sqlite3* db = nullptr;
    if (sqlite3_open(temporary.c_str(), &db) != SQLITE_OK) {
        std::cerr << "build-db: cannot create " << temporary << '\n';
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::cerr << "build-db: " << (error ? error : "failed") << '\n';
        sqlite3_free(error);
        sqlite3_close(db);
        std::filesystem::remove(temporary);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(temporary, target);
    return 0;
}
