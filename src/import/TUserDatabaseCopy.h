#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::import {

// The user's own database, made the first time as a copy of the shipped one
// so that its cities stay beside the imported ones. A copy made for an import
// that then fails is removed again when the object goes, with the folders
// made for it, unless Keep() ran: the program goes on reading the shipped
// database, as before.
class TUserDatabaseCopy {
public:
    // Makes the target's folder, and the copy when the target is missing and
    // the shipped file exists. Fails with std::filesystem::filesystem_error
    // when the folder or the copy cannot be made; nothing is left then.
    TUserDatabaseCopy(const std::string& target, const std::string& shipped);
    ~TUserDatabaseCopy();
    TUserDatabaseCopy(const TUserDatabaseCopy&) = delete;
    TUserDatabaseCopy& operator=(const TUserDatabaseCopy&) = delete;

    // The import succeeded: the copy stays.
    void Keep() { FKept = true; }

private:
    void Undo() noexcept;

    std::filesystem::path FMade;                 // the copy, if one was made
    std::vector<std::filesystem::path> FFolders; // folders made, the deepest first
    bool FKept = false;
};

} // namespace kestrova::import
