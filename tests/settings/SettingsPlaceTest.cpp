// Where the settings are kept when the program's folder is closed to its
// user (an installed program), and where the user's own files are. Runs as
// an ordinary user: as root every file would be writable.

#include "base/AppPath.h"
#include "support/OrdinaryUser.h"
#include "settings/TIniOptions.h"
#include "settings/TProgramSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include <sys/stat.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Every entry under the folder with its mode and, for files, its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string value = std::to_string(info.st_mode);
        if (entry.is_regular_file())
            value += ":" + ReadBytes(entry.path().string());
        entries[fs::relative(entry.path(), root).string()] = value;
    }
    return entries;
}

void SetMode(const fs::path& path, fs::perms mode)
{
    fs::permissions(path, mode);
}

constexpr auto ReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr auto ReadOnlyFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// The program's folder with its settings file (which also holds keys of
// its own that a save must keep), and the user's configuration folder.
class SettingsPlace : public ::testing::Test {
protected:
    test::TempFolder FRoot;
    fs::path FApp = FRoot.Path() / "app";
    fs::path FConfig = FRoot.Path() / "config";
    std::string FProgramFile = (FApp / "Kestrova.ini").string();
    std::string FUserFile = (FConfig / "kestrova" / "Kestrova.ini").string();

    void SetUp() override
    {
        fs::create_directories(FApp);
        fs::create_directories(FConfig);
        ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (FRoot.Path() / "share").c_str(), 1);
    }
    void TearDown() override
    {
        // Open everything again so the folder can go.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(FRoot.Path(), ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    [[nodiscard]] TIniOptions Restart() const
    {
        TIniOptions options;
        options.LoadFromFiles(FProgramFile, FUserFile);
        return options;
    }
};

// Before the save, Restart() reads what the case was given; the save of
// 福州 (422) goes to one file and changes only the two keys there; a save
// that fails first (a name that a line cannot hold) leaves every file and
// folder as it was.
TEST_F(SettingsPlace, SaveGoesWhereTheUserCanWriteAndIsReadBack)
{
    const std::string programIni = "; shipped\n[City]\nCity=泉州\nID=421\n[Update]\nURL=https://example.org\n";
    const std::string userIni = "[City]\nCity=广州\nID=430\n";
    enum class Goes { Program, User, Nowhere };
    const struct {
        const char* name;
        bool folderWritable;
        bool fileWritable;
        bool userFile;
        bool userFileWritable;
        const char* cityBefore; // what a start reads
        Goes save;
    } cases[] = {
        // A portable folder: the user's file, were there one, is not read.
        {"program folder writable", true, true, true, true, "泉州", Goes::Program},
        {"folder read-only, file writable", false, true, true, true, "泉州", Goes::Program},
        {"both read-only, with a user file", false, false, true, true, "广州", Goes::User},
        {"both read-only, no user file", false, false, false, true, "泉州", Goes::User},
        {"user file unwritable", false, false, true, false, "广州", Goes::Nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(FApp);
        fs::remove_all(FConfig);
        fs::create_directories(FConfig);
        fs::create_directories(FApp);
        WriteBytes(FProgramFile, programIni);
        if (c.userFile) {
            fs::create_directories(fs::path(FUserFile).parent_path());
            WriteBytes(FUserFile, userIni);
            if (!c.userFileWritable)
                SetMode(FUserFile, ReadOnlyFile); // its folder still lets a rename replace it
        }
        if (!c.fileWritable)
            SetMode(FProgramFile, ReadOnlyFile);
        if (!c.folderWritable)
            SetMode(FApp, ReadOnlyFolder);

        const TIniOptions before = Restart();
        EXPECT_EQ(before.CityCity(), c.cityBefore);
        const auto untouched = Snapshot(FRoot.Path());

        TIniOptions broken = before;
        broken.SetCityCity("福\n州");
        EXPECT_THROW(broken.SaveToFiles(FProgramFile, FUserFile), std::invalid_argument);
        EXPECT_EQ(Snapshot(FRoot.Path()), untouched);

        TIniOptions chosen = before;
        chosen.SetCityCity("福州");
        chosen.SetCityID(422);
        if (c.save == Goes::Nowhere) {
            try {
                (void)chosen.SaveToFiles(FProgramFile, FUserFile);
                ADD_FAILURE() << "the save should fail";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(FUserFile), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
            }
            EXPECT_EQ(Snapshot(FRoot.Path()), untouched);
            EXPECT_EQ(Restart().CityCity(), "广州");
            EXPECT_EQ(Restart().CityID(), 430);
            continue;
        }

        const std::string written = chosen.SaveToFiles(FProgramFile, FUserFile);
        EXPECT_EQ(written, c.save == Goes::Program ? FProgramFile : FUserFile);
        const std::string expected = c.save == Goes::Program
            ? "; shipped\n[City]\nCity=福州\nID=422\n[Update]\nURL=https://example.org\n"
            : "[City]\nCity=福州\nID=422\n";
        EXPECT_EQ(ReadBytes(written), expected);
        // Only the written file changed; the program's folder got no other file.
        auto after = Snapshot(FRoot.Path());
        auto was = untouched;
        for (auto* snapshot : {&after, &was})
            snapshot->erase(fs::relative(written, FRoot.Path()).string());
        if (!c.userFile && c.save == Goes::User) {
            // The first save makes the user's folder, private to the user.
            EXPECT_EQ(fs::status(fs::path(FUserFile).parent_path()).permissions(), fs::perms::owner_all);
            after.erase("config/kestrova");
        }
        EXPECT_EQ(after, was);

        const TIniOptions restarted = Restart();
        EXPECT_EQ(restarted.CityCity(), "福州");
        EXPECT_EQ(restarted.CityID(), 422);
    }
}

// The user's file holds only what the user chose: a key it lacks comes from
// the program's file, not from the built-in default.
TEST_F(SettingsPlace, UserFileKeysWinOneByOne)
{
    WriteBytes(FProgramFile, "[City]\nCity=泉州\nID=421\n");
    SetMode(FProgramFile, ReadOnlyFile);
    SetMode(FApp, ReadOnlyFolder);
    fs::create_directories(fs::path(FUserFile).parent_path());
    WriteBytes(FUserFile, "[city]\nid=999\n");
    const TIniOptions options = Restart();
    EXPECT_EQ(options.CityCity(), "泉州");
    EXPECT_EQ(options.CityID(), 999);
}

// The language is one more key: the program's file may set it, the user's
// file wins, and a save writes it beside the city.
TEST_F(SettingsPlace, LanguageIsReadAndSavedLikeTheOtherKeys)
{
    WriteBytes(FProgramFile, "[General]\nLanguage=zh\n[City]\nCity=泉州\nID=421\n");
    SetMode(FProgramFile, ReadOnlyFile);
    SetMode(FApp, ReadOnlyFolder);
    EXPECT_EQ(Restart().Language(), "zh");
    fs::create_directories(fs::path(FUserFile).parent_path());
    WriteBytes(FUserFile, "[general]\nlanguage=en\n");
    TIniOptions options = Restart();
    EXPECT_EQ(options.Language(), "en");
    EXPECT_EQ(options.CityCity(), "泉州");
    options.SetLanguage("zh");
    options.SetCityID(5);
    EXPECT_EQ(options.SaveToFiles(FProgramFile, FUserFile), FUserFile);
    EXPECT_EQ(ReadBytes(FUserFile), "[general]\nLanguage=zh\n[City]\nCity=泉州\nID=5\n");
    EXPECT_EQ(Restart().Language(), "zh");
}

// With a writable program folder the program's file holds the city, but
// the language in the user's file still wins, at a start as in
// LoadFromFiles; a save of the city there leaves the program's own
// language key as it was.
TEST_F(SettingsPlace, UsersLanguageWinsOverAWritableProgramFolder)
{
    WriteBytes(FProgramFile, "[General]\nLanguage=zh\n[City]\nCity=泉州\nID=421\n");
    fs::create_directories(fs::path(FUserFile).parent_path());
    WriteBytes(FUserFile, "[General]\nLanguage=en\n[City]\nCity=广州\nID=430\n");
    TIniOptions options = Restart();
    EXPECT_EQ(options.Language(), "en");
    EXPECT_EQ(options.CityCity(), "泉州");
    const TProgramSettings start = TProgramSettings::Read(FProgramFile, FUserFile);
    EXPECT_EQ(start.Options.Language(), "en");
    EXPECT_EQ(start.Options.CityID(), 421);
    options.SetCityID(5);
    EXPECT_EQ(options.SaveToFiles(FProgramFile, FUserFile), FProgramFile);
    EXPECT_EQ(ReadBytes(FProgramFile), "[General]\nLanguage=zh\n[City]\nCity=泉州\nID=5\n");
    EXPECT_EQ(Restart().Language(), "en");
}

// A start reads every key once: the update section only from the program's
// file, the city and language with the user's file over it. A file that
// cannot be read is named in the error and leaves the city and the language
// at their defaults; an unreadable program file also means no update check.
TEST_F(SettingsPlace, AStartReadsEveryKeyOnceAndAnUnreadableFileGivesTheDefaults)
{
    const std::string programIni = "[General]\nLanguage=zh\n[City]\nCity=泉州\nID=421\n"
                                   "[Update]\nURL=https://example.org\nPublicKey=ab\nMaxBytes= 1000 \n";
    const std::string userIni = "[City]\nID=430\n[Update]\nURL=https://elsewhere.org\n";
    const struct {
        const char* name;
        bool programReadable;
        bool userReadable;
        const char* city;
        int id;
        const char* language;
        const char* url;
        std::uint64_t maxBytes;
        const char* errorNames; // the file the error names; empty: no error
    } cases[] = {
        {"both readable", true, true, "泉州", 430, "zh", "https://example.org", 1000, ""},
        {"user file unreadable", true, false, TIniOptions::DefaultCityCity, TIniOptions::DefaultCityID, "",
         "https://example.org", 1000, "kestrova/Kestrova.ini"},
        {"program file unreadable", false, true, TIniOptions::DefaultCityCity, TIniOptions::DefaultCityID, "", "",
         TUpdateSettings::DefaultMaxBytes, "app/Kestrova.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(FApp);
        fs::remove_all(FConfig);
        fs::create_directories(fs::path(FUserFile).parent_path());
        fs::create_directories(FApp);
        WriteBytes(FProgramFile, programIni);
        WriteBytes(FUserFile, userIni);
        SetMode(FProgramFile, c.programReadable ? ReadOnlyFile : fs::perms::none);
        if (!c.userReadable)
            SetMode(FUserFile, fs::perms::none);
        SetMode(FApp, ReadOnlyFolder);

        const TProgramSettings settings = TProgramSettings::Read(FProgramFile, FUserFile);
        EXPECT_EQ(settings.Options.CityCity(), c.city);
        EXPECT_EQ(settings.Options.CityID(), c.id);
        EXPECT_EQ(settings.Options.Language(), c.language);
        EXPECT_EQ(settings.Update.URL, c.url);
        EXPECT_EQ(settings.Update.PublicKey, c.programReadable ? "ab" : "");
        EXPECT_EQ(settings.Update.MaxBytes, c.maxBytes);
        if (*c.errorNames == '\0')
            EXPECT_EQ(settings.Error, "");
        else
            EXPECT_NE(settings.Error.find(c.errorNames), std::string::npos) << settings.Error;
    }
}

// The user's folders follow the variables, and the home when they are unset
// or not absolute; the user's database is read only once it exists.
TEST_F(SettingsPlace, UserFilesFollowTheBaseFolders)
{
    SetAppPath(FApp.string());
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    const struct {
        const char* config;
        const char* data;
        std::string settings;
        std::string database;
    } cases[] = {
        {"/c", "/d", "/c/kestrova/Kestrova.ini", "/d/kestrova/Kestrova.db"},
        {nullptr, nullptr, "/home/someone/.config/kestrova/Kestrova.ini", "/home/someone/.local/share/kestrova/Kestrova.db"},
        {"", "relative", "/home/someone/.config/kestrova/Kestrova.ini", "/home/someone/.local/share/kestrova/Kestrova.db"},
    };
    for (const auto& c : cases) {
        c.config ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.data ? ::setenv("XDG_DATA_HOME", c.data, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(UserSettingsFile(), c.settings);
        EXPECT_EQ(UserDatabaseFile(), c.database);
    }
    ::setenv("HOME", savedHome.c_str(), 1);

    ::setenv("XDG_DATA_HOME", (FRoot.Path() / "share").c_str(), 1);
    EXPECT_EQ(DatabaseFile(), (FApp / "data/Kestrova.db").string());
    fs::create_directories(FRoot.Path() / "share/kestrova");
    WriteBytes((FRoot.Path() / "share/kestrova/Kestrova.db").string(), "");
    EXPECT_EQ(DatabaseFile(), (FRoot.Path() / "share/kestrova/Kestrova.db").string());
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv)
{
    if (::geteuid() == 0)
        kestrova::test::BecomeUser(kestrova::test::FindOrMakeOrdinaryUser());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
