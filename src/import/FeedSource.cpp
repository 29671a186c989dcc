#include "import/FeedSource.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace kestrova::import {

namespace {

class TFileSource : public TByteSource {
public:
    explicit TFileSource(const std::filesystem::path& path)
        : FFile(std::fopen(path.c_str(), "rb")), FSize(std::filesystem::file_size(path))
    {
        if (!FFile)
            throw std::runtime_error("cannot open " + path.string());
    }
    ~TFileSource() override { std::fclose(FFile); }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const std::size_t n = std::fread(buffer, 1, size, FFile);
        if (n == 0 && std::ferror(FFile))
            throw std::runtime_error("read error");
        return n;
    }
    [[nodiscard]] std::uint64_t Size() const override { return FSize; }

private:
    std::FILE* FFile;
    std::uint64_t FSize;
};

class TFolderFeed : public TFeedSource {
public:
    explicit TFolderFeed(std::filesystem::path folder) : FFolder(std::move(folder)) {}
    std::unique_ptr<TByteSource> Table(const std::string& name) override
    {
        const auto path = FFolder / name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return nullptr;
        return std::make_unique<TFileSource>(path);
    }
    [[nodiscard]] std::string Describe(const std::string& name) const override { return (FFolder / name).string(); }

private:
    std::filesystem::path FFolder;
};

class TZipEntrySource : public TByteSource {
public:
    TZipEntrySource(zip_file_t* file, std::uint64_t size) : FFile(file), FSize(size) {}
    ~TZipEntrySource() override { zip_fclose(FFile); }
    TZipEntrySource(const TZipEntrySource&) = delete;
    TZipEntrySource& operator=(const TZipEntrySource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const zip_int64_t n = zip_fread(FFile, buffer, size);
        if (n < 0)
            throw std::runtime_error(std::string("zip read error: ") + zip_error_strerror(zip_file_get_error(FFile)));
        return static_cast<std::size_t>(n);
    }
    [[nodiscard]] std::uint64_t Size() const override { return FSize; }

private:
    zip_file_t* FFile;
    std::uint64_t FSize;
};

class TZipFeed : public TFeedSource {
public:
    explicit TZipFeed(const std::string& path) : FPath(path)
    {
        int error = 0;
        FZip = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!FZip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const std::string message = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error(path + ": not a readable zip archive (" + message + ")");
        }
    }
    ~TZipFeed() override { zip_discard(FZip); }
    TZipFeed(const TZipFeed&) = delete;
    TZipFeed& operator=(const TZipFeed&) = delete;

    std::unique_ptr<TByteSource> Table(const std::string& name) override
    {
        const zip_int64_t index = Find(name);
        if (index < 0)
            return nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throw std::runtime_error(Describe(name) + ": " + zip_strerror(FZip));
        zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            throw std::runtime_error(Describe(name) + ": " + zip_strerror(FZip));
        return std::make_unique<TZipEntrySource>(file, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
    }
    [[nodiscard]] std::string Describe(const std::string& name) const override
    {
        return FPath + ":" + (FEntry.count(name) ? FEntry.at(name) : name);
    }

private:
    // The entry at the root, else the one entry with that name in a folder.
    zip_int64_t Find(const std::string& name)
    {
        const zip_int64_t root = zip_name_locate(FZip, name.c_str(), 0);
        if (root >= 0)
            return root;
        const zip_int64_t found = zip_name_locate(FZip, name.c_str(), ZIP_FL_NODIR);
        if (found >= 0)
            FEntry[name] = zip_get_name(FZip, static_cast<zip_uint64_t>(found), 0);
        return found;
    }

    std::string FPath;
    zip_t* FZip = nullptr;
    std::map<std::string, std::string> FEntry;
};

} // namespace

std::unique_ptr<TFeedSource> TFeedSource::Open(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return std::make_unique<TFolderFeed>(path);
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(path + ": no such feed (a GTFS zip or a folder of its tables)");
    return std::make_unique<TZipFeed>(path);
}

} // namespace kestrova::import
