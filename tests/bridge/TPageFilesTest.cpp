#include "bridge/TPageFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace kestrova {
namespace {

unsigned Mode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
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

// The folder goes under the user's runtime folder only when that is the
// user's own and closed to others; otherwise under the temporary folder.
TEST(TPageFiles, RuntimeFolderOnlyWhenPrivate)
{
    QTemporaryDir runtime;
    QTemporaryDir temp;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    struct Case {
        const char* name;
        unsigned mode;
        bool set;
        bool underRuntime;
    };
    for (const Case& c : {Case{"private", 0700, true, true}, Case{"open to the group", 0750, true, false},
                          Case{"unset", 0700, false, false}}) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(runtime.path()).constData(), c.mode);
        if (c.set)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const TPageFiles files;
        ASSERT_FALSE(files.Folder().isEmpty());
        EXPECT_EQ(QFileInfo(files.Folder()).absolutePath(), c.underRuntime ? runtime.path() : temp.path());
    }
    savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
    savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
}

} // namespace
} // namespace kestrova
