#include "bridge/TPageFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {
namespace {

unsigned Mode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void Touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

QByteArray Read(const QUrl& url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Each view has one page file at a time, private to the user, and the
// folder goes with the object.
TEST(TPageFiles, OnePrivateFilePerViewRemovedWithTheFolder)
{
    QTemporaryDir base;
    QString folder;
    QUrl first;
    QUrl other;
    {
        TPageFiles files(base.path());
        folder = files.Folder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(base.path()).absoluteFilePath());
        EXPECT_EQ(Mode(folder), 0700u);

        int viewA = 0;
        int viewB = 0;
        const std::string page("<p>\xe6\x96\x87\0tail\r\n", 13); // every byte kept, a NUL too
        first = files.Put(&viewA, page);
        ASSERT_TRUE(first.isLocalFile());
        EXPECT_EQ(Read(first), QByteArray(page.data(), static_cast<qsizetype>(page.size())));
        EXPECT_EQ(Mode(first.toLocalFile()), 0600u);
        EXPECT_EQ(QFileInfo(first.toLocalFile()).absolutePath(), folder);
        other = files.Put(&viewB, "b");
        EXPECT_TRUE(files.IsIssued(first));
        EXPECT_TRUE(files.IsIssued(other));

        // The same page again is a new file under a new name; the old one is gone.
        const QUrl second = files.Put(&viewA, page);
        EXPECT_NE(second, first);
        EXPECT_FALSE(QFile::exists(first.toLocalFile()));
        EXPECT_FALSE(files.IsIssued(first));
        EXPECT_TRUE(files.IsIssued(second));
        EXPECT_EQ(Read(other), "b"); // another view's page stays

        EXPECT_EQ(Read(files.Put(&viewB, "")), "");
        files.Drop(&viewB);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(second.toLocalFile()).fileName()});

        // A query or another host does not name the page.
        QUrl withQuery = second;
        withQuery.setQuery("x=1");
        EXPECT_FALSE(files.IsIssued(withQuery));
        QUrl withHost = second;
        withHost.setHost("server");
        EXPECT_FALSE(files.IsIssued(withHost));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A link planted under the next page's name is neither followed nor
// replaced: that page is not written (the caller falls back), the next one is.
TEST(TPageFiles, NeverWritesThroughAPlantedLink)
{
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    TPageFiles files(base.path());
    const int view = 0;
    const QUrl first = files.Put(&view, "1");
    const QString next = QFileInfo(first.toLocalFile()).absolutePath() + "/"
        + QString::number(QFileInfo(first.toLocalFile()).baseName().toInt() + 1) + ".html";
    ASSERT_TRUE(QFile::link(target, next));

    EXPECT_TRUE(files.Put(&view, "planted").isEmpty());
    EXPECT_EQ(Read(QUrl::fromLocalFile(target)), "kept");
    EXPECT_FALSE(QFile::exists(first.toLocalFile())); // the view's old page is gone all the same
    EXPECT_EQ(Read(files.Put(&view, "3")), "3");
    EXPECT_EQ(QFileInfo(next).symLinkTarget(), target);
}

TEST(TPageFiles, NoFolderNoFiles)
{
    QTemporaryDir base;
    TPageFiles files(base.filePath("missing/deeper"));
    const int view = 0;
    EXPECT_TRUE(files.Folder().isEmpty());
    EXPECT_TRUE(files.Put(&view, "x").isEmpty());
}

// Sets environment variables for the life of the object, then puts back
// what was there.
class TEnv {
public:
    void Set(const char* name, const QByteArray& value)
    {
        Keep(name);
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~TEnv()
    {
        for (const auto& [name, value] : FSaved)
            value.isNull() ? qunsetenv(name.c_str()) : qputenv(name.c_str(), value);
    }

private:
    void Keep(const char* name)
    {
        if (!FSaved.count(name))
            FSaved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    }
    std::map<std::string, QByteArray> FSaved;
};

// The folder goes under the user's runtime folder only when that is the
// user's own and closed to others; else into the user's cache folder; the
// shared temporary folder only when there is no cache folder either.
TEST(TPageFiles, PrefersAFolderNobodyElseMayEnter)
{
    QTemporaryDir runtime;
    QTemporaryDir cache;
    QTemporaryDir temp;
    const QString notAFolder = temp.filePath("file");
    Touch(notAFolder);
    TEnv env;
    env.Set("TMPDIR", QFile::encodeName(temp.path()));
    struct Case {
        const char* name;
        unsigned runtimeMode;
        bool runtimeSet;
        QString cacheHome;
        QString expected;
    };
    const QString cacheFolder = cache.path() + "/kestrova";
    // An earlier run without a runtime folder left its folder in the
    // temporary one; a start removes it whichever base it uses.
    const QString leftInTemp = temp.filePath("kestrova-pages-Oldrun");
    ASSERT_TRUE(QDir().mkpath(leftInTemp));
    for (const Case& c : {Case{"private runtime folder", 0700, true, cache.path(), runtime.path()},
                          Case{"runtime open to the group", 0750, true, cache.path(), cacheFolder},
                          Case{"no runtime folder", 0700, false, cache.path(), cacheFolder},
                          Case{"no cache folder can be made", 0700, false, notAFolder + "/cache", temp.path()}}) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(runtime.path()).constData(), c.runtimeMode);
        env.Set("XDG_RUNTIME_DIR", c.runtimeSet ? QFile::encodeName(runtime.path()) : QByteArray());
        env.Set("XDG_CACHE_HOME", QFile::encodeName(c.cacheHome));
        const TPageFiles files;
        ASSERT_FALSE(files.Folder().isEmpty());
        EXPECT_EQ(QFileInfo(files.Folder()).absolutePath(), c.expected);
        EXPECT_EQ(Mode(files.Folder()), 0700u);
        EXPECT_FALSE(QFileInfo::exists(leftInTemp));
    }
    // The cache's folder of ours is closed to others when it was not.
    ::chmod(QFile::encodeName(cacheFolder).constData(), 0755);
    env.Set("XDG_RUNTIME_DIR", QByteArray());
    env.Set("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    EXPECT_EQ(QFileInfo(TPageFiles().Folder()).absolutePath(), cacheFolder);
    EXPECT_EQ(Mode(cacheFolder), 0700u);
}

// The folder disappears while the program runs (a cleaner of the temporary
// folder) and someone makes one of that name, with a page waiting under
// the next name, or puts a link there: the next page goes to a new private
// folder, and what the other one holds is neither written nor taken for a
// page.
TEST(TPageFiles, AFolderTakenOverIsLeftForANewOne)
{
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    Touch(elsewhere.filePath("2.html"));
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> takeOver;
    };
    const Case cases[] = {
        {"made again", [](const QString& folder) {
             QDir(folder).removeRecursively();
             QDir().mkdir(folder);
             Touch(folder + "/2.html");
         }},
        {"made again, open to all", [](const QString& folder) {
             QDir(folder).removeRecursively();
             QDir().mkdir(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         }},
        {"swapped for a link", [&elsewhere](const QString& folder) {
             QDir(folder).removeRecursively();
             QFile::link(elsewhere.path(), folder);
         }},
        {"opened to others", [](const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageFiles files(base.path());
        const QString folder = files.Folder();
        int view = 0;
        const QUrl first = files.Put(&view, "1");
        ASSERT_EQ(Read(first), "1");
        c.takeOver(folder);

        const QUrl next = files.Put(&view, "mine");
        EXPECT_EQ(Read(next), "mine");
        EXPECT_NE(files.Folder(), folder);
        EXPECT_EQ(QFileInfo(next.toLocalFile()).absolutePath(), files.Folder());
        EXPECT_EQ(Mode(files.Folder()), 0700u);
        // Never written into. (Here the folder made again is the test's own,
        // so the new start may remove it as a stale folder of ours; another
        // user's stays.)
        EXPECT_EQ(QFileInfo(folder + "/2.html").size(), 0);
        EXPECT_FALSE(files.IsIssued(first));
        EXPECT_FALSE(files.IsIssued(QUrl::fromLocalFile(folder + "/2.html")));
        EXPECT_TRUE(files.IsIssued(next));
        QFile::remove(folder); // the link, when it is one
        QDir(folder).removeRecursively();
    }
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"2.html"});
}

// A page file replaced under its name after it was written is no longer
// the view's page.
TEST(TPageFiles, AReplacedPageFileIsNotIssued)
{
    QTemporaryDir base;
    TPageFiles files(base.path());
    int view = 0;
    const QUrl page = files.Put(&view, "1");
    ASSERT_TRUE(files.IsIssued(page));
    const QString other = QFileInfo(page.toLocalFile()).absolutePath() + "/other";
    Touch(other);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(page.toLocalFile()).constData()), 0);
    EXPECT_FALSE(files.IsIssued(page));
}

// At start, the folders of this user's programs that no longer run are
// removed (a kill or a crash left them with the last pages); the folder of
// a program that runs, and anything not named as a page folder, stay.
TEST(TPageFiles, StaleFoldersOfDeadProgramsRemovedAtStart)
{
    QTemporaryDir base;
    // A program that dies without cleaning up: a child that exits at once.
    const pid_t child = ::fork();
    if (child == 0) {
        TPageFiles dying(base.path());
        int view = 0;
        dying.Put(&view, "searched stops");
        ::_exit(dying.Folder().isEmpty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList left = QDir(base.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1);
    const QString dead = base.filePath(left.first());

    TPageFiles running(base.path());
    int view = 0;
    const QUrl runningPage = running.Put(&view, "running");
    ASSERT_TRUE(QDir().mkpath(base.filePath("kestrova-pages-not-ours/inner")));
    ASSERT_TRUE(QDir().mkpath(base.filePath("kestrova-test-user.abcdef")));
    ASSERT_TRUE(QDir().mkpath(base.filePath("kestrova-pages-abcdef/inner")));
    Touch(base.filePath("kestrova-pages-abcdef/inner/1.html"));

    const TPageFiles next(base.path());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(base.filePath("kestrova-pages-abcdef")));
    EXPECT_EQ(Read(runningPage), "running");
    EXPECT_TRUE(QFileInfo::exists(base.filePath("kestrova-pages-not-ours/inner")));
    EXPECT_TRUE(QFileInfo::exists(base.filePath("kestrova-test-user.abcdef")));
    EXPECT_TRUE(QFileInfo::exists(next.Folder()));
}

} // namespace
} // namespace kestrova
