#pragma once

#include <filesystem>
#include <string>

namespace kestrova::test {

// A throw-away SQLite database file built from SQL text inside the test, in
// a fresh temporary folder that is removed with the object.
class TestDb {
public:
    explicit TestDb(const std::string& sql);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    [[nodiscard]] const std::filesystem::path& Folder() const { return FFolder; }
    [[nodiscard]] std::string Path() const { return (FFolder / "test.db").string(); }

    // Runs more SQL on the file (for tests that change the data).
    void Exec(const std::string& sql) const;

    // The five tables with the columns the program reads, empty.
    static const char* Schema();

private:
    std::filesystem::path FFolder;
};

} // namespace kestrova::test
