#include "update/TCheckUpdateThread.h"

#include "base/AppPath.h"
#include "update/TTxtDatFile.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrova {

namespace {

constexpr const char* VersionFileName = "data/Update.txt";
constexpr const char* ProgramFileName = "Kestrova.bak";
constexpr const char* VersionApp = "Update.txt";
constexpr const char* ProgramApp = "Kestrova.exe";

constexpr const char* InfoStarting = "开始更新，下载更新程序";
constexpr const char* InfoDownloaded = "下载更新程序成功,准备更新!";
constexpr const char* InfoFailed = "下载更新程序失败!";

constexpr const char* InfoRetryIn = "秒后重试";

// The version file is a few lines, held in memory; anything bigger is not
// one. The update program is streamed to disk under its own cap (MaxBytes).
constexpr std::size_t MaxVersionFileBytes = 64 * 1024;

// A body that arrives slower than this, in bytes per second, for the whole
// read time-out ends as a time-out; a trickle of one byte a second counts.
constexpr long LowSpeedLimit = 2;

constexpr const char* UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 1.1.4322)";
constexpr const char* AcceptHeader =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*";
constexpr const char* AcceptLanguageHeader = "Accept-Language: zh-cn";
constexpr const char* ContentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

constexpr const char* DigestTag = "sha256";
constexpr const char* SignatureTag = "ed25519";

void EnsureCurlReady()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Percent-encodes everything but the unreserved characters of a URL.
std::string UrlEncode(const std::string& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

// The address of one request: "%s" in the pattern becomes the URL-encoded
// file name, "%d" the parent number, "%%" one "%". Any other "%" (an address
// that is itself percent-encoded) stays as it is.
std::string FormatAddress(const std::string& pattern, const std::string& app, std::int32_t parentId)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char kind = pattern[i + 1];
            if (kind == 's' || kind == 'd' || kind == '%') {
                out += kind == 's' ? UrlEncode(app) : kind == 'd' ? std::to_string(parentId) : std::string("%");
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// The fields joined with ","; a field holding a blank, a control character,
// a comma or a double quote is quoted with its quotes doubled, and a lone
// empty field is written as two quotes.
std::string DelimitedText(const std::vector<std::string>& fields)
{
    if (fields.size() == 1 && fields.front().empty())
        return "\"\"";
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i > 0)
            text += ',';
        const bool quote = std::any_of(field.begin(), field.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == ',';
        });
        if (!quote) {
            text += field;
            continue;
        }
        text += '"';
        for (const char c : field) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// A version part as a decimal number; anything else counts as 0.
std::int64_t VersionPart(const std::string& part)
{
    const char* first = part.data();
    const char* last = part.data() + part.size();
    if (first != last && *first == '+')
        ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return 0;
    return value;
}

// Exactly size bytes written as 2 * size hexadecimal digits, nothing else.
bool HexToBytes(const std::string& hex, unsigned char* out, std::size_t size)
{
    if (hex.size() != size * 2)
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &length, &end) == 0 && length == size &&
           end == hex.data() + hex.size();
}

// The first lines of a text, without their line ends (CR, LF or CR LF).
std::vector<std::string_view> FirstLines(std::string_view text, std::size_t count)
{
    std::vector<std::string_view> lines;
    while (lines.size() < count && !text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return lines;
}

// The hexadecimal value of a "<tag><TAB><hex>" line; empty when the line
// has another shape.
std::string TaggedValue(std::string_view line, std::string_view tag)
{
    if (line.size() <= tag.size() + 1 || line.substr(0, tag.size()) != tag || line[tag.size()] != '\t')
        return {};
    return std::string(line.substr(tag.size() + 1));
}

void WriteFileBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw std::runtime_error("Cannot create file \"" + fileName + "\"");
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (file.fail())
        throw std::runtime_error("Cannot write file \"" + fileName + "\"");
}

void RemoveFile(const std::string& fileName)
{
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
}

} // namespace

// Where the body of an answer goes. Reset starts it again: each answer of a
// redirect chain begins a new body, and only the last one counts.
class TCheckUpdateThread::TBodySink {
public:
    virtual ~TBodySink() = default;
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual bool Reset() = 0;
};

// A small body held in memory: the version file.
class TCheckUpdateThread::TMemorySink : public TBodySink {
public:
    bool Write(const char* data, std::size_t size) override
    {
        Bytes.append(data, size);
        return true;
    }
    bool Reset() override
    {
        Bytes.clear();
        return true;
    }
    std::string Bytes;
};

// The update program, written to a new file as it arrives and hashed on
// the way, so the body is never held in memory. The file is created by
// this sink alone (an existing file or link of that name is refused) and
// only its owner may read it.
class TCheckUpdateThread::TProgramSink : public TBodySink {
public:
    explicit TProgramSink(const std::string& fileName)
        : FFd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700))
    {
        // The mode must not depend on the umask: the file is started later.
        if (FFd.Valid() && ::fchmod(FFd.Get(), 0700) != 0)
            FFd.Reset();
        crypto_hash_sha256_init(&FHash);
    }
    [[nodiscard]] bool Valid() const { return FFd.Valid(); }

    bool Write(const char* data, std::size_t size) override
    {
        crypto_hash_sha256_update(&FHash, reinterpret_cast<const unsigned char*>(data), size);
        while (size > 0) {
            const ssize_t written = ::write(FFd.Get(), data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool Reset() override
    {
        crypto_hash_sha256_init(&FHash);
        return ::ftruncate(FFd.Get(), 0) == 0 && ::lseek(FFd.Get(), 0, SEEK_SET) == 0;
    }

    // The SHA-256 of everything written, in lower-case hexadecimal.
    std::string Digest()
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&FHash, digest);
        char hex[2 * sizeof digest + 1];
        sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
        return hex;
    }

    // A read-only descriptor of the same file, opened through the open one
    // (never by the file's name), and closes the writable one: a file open
    // for writing cannot be executed.
    TFd Seal()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
        TFd readOnly(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
        FFd.Reset();
        return readOnly;
    }

private:
    TFd FFd;
    crypto_hash_sha256_state FHash{};
};

// The HTTP client of one run: one libcurl easy handle that keeps its cookies
// in memory across the requests of the run. Get runs on the update thread;
// Disconnect may come from any thread and shuts down the sockets of the
// request in progress, so that it fails at once instead of at the next
// progress call.
class TCheckUpdateThread::THttp {
public:
    using TProgress = std::function<void(std::int64_t received, std::int64_t announced)>;

    THttp(const std::atomic<bool>& abort, long timeoutSeconds, const std::string& caFile)
        : FAbort(abort)
    {
        EnsureCurlReady();
        FCurl = curl_easy_init();
        if (!FCurl)
            return;
        for (const char* header : {AcceptHeader, AcceptLanguageHeader, ContentTypeHeader}) {
            curl_slist* list = curl_slist_append(FHeaders, header);
            if (!list) {
                curl_easy_cleanup(FCurl);
                FCurl = nullptr;
                return;
            }
            FHeaders = list;
        }
        curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FCurl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(FCurl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(FCurl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(FCurl, CURLOPT_MAXREDIRS, 15L);
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "http,https");
        // The peer's certificate and name are always checked.
        curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty())
            curl_easy_setopt(FCurl, CURLOPT_CAINFO, caFile.c_str());
        // An empty name turns the cookie engine on without any file.
        curl_easy_setopt(FCurl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(FCurl, CURLOPT_USERAGENT, UserAgent);
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
        // The read time-out: no connection within it, or a body slower than
        // the low speed limit for that long, fails the request.
        curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &THttp::WriteBody);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, &THttp::ReadHeader);
        curl_easy_setopt(FCurl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &THttp::TransferInfo);
        curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETFUNCTION, &THttp::OpenSocket);
        curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETFUNCTION, &THttp::CloseSocket);
        curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETDATA, this);
    }

    ~THttp()
    {
        if (FCurl)
            curl_easy_cleanup(FCurl);
        curl_slist_free_all(FHeaders);
    }

    THttp(const THttp&) = delete;
    THttp& operator=(const THttp&) = delete;

    // GETs the address into the sink; true only for a complete answer with
    // a success status, at least one byte and at most maxBytes. An answer
    // that announces more than maxBytes is refused before its body is read.
    bool Get(const std::string& url, std::uint64_t maxBytes, TBodySink& sink, const TProgress& progress)
    {
        if (!FCurl || FAbort.load())
            return false;
        FSink = &sink;
        FMaxBytes = maxBytes;
        FFailed = false;
        FReceived = 0;
        FAnnounced = -1;
        FReported = 0;
        FProgress = &progress;
        curl_easy_setopt(FCurl, CURLOPT_URL, url.c_str());
        // A secure endpoint never hands over to plain http.
        const bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
        curl_easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(FCurl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        const CURLcode result = curl_easy_perform(FCurl);
        FSink = nullptr;
        FProgress = nullptr;
        long status = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        // A connection cut by Disconnect may look like a normal end of an
        // answer without a length, hence the second look at the flag.
        return result == CURLE_OK && !FFailed && !FAbort.load() && status >= 200 && status <= 299 && FReceived > 0;
    }

    void Disconnect()
    {
        const std::lock_guard lock(FSocketsMutex);
        for (const curl_socket_t socket : FSockets)
            ::shutdown(socket, SHUT_RDWR);
    }

private:
    static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<THttp*>(user);
        const std::size_t bytes = size * count;
        if (self->FAbort.load() || !self->FSink)
            return 0;
        if (self->FReceived + bytes > self->FMaxBytes || !self->FSink->Write(data, bytes)) {
            self->FFailed = true;
            return 0;
        }
        self->FReceived += bytes;
        return bytes;
    }

    // Each answer of a redirect chain starts with its status line: only the
    // last answer's body and announced length count.
    static std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<THttp*>(user);
        const std::size_t bytes = size * count;
        const std::string_view line(data, bytes);
        if (line.rfind("HTTP/", 0) == 0) {
            if (self->FSink && self->FReceived > 0 && !self->FSink->Reset())
                return 0;
            self->FReceived = 0;
            self->FAnnounced = -1;
            self->FReported = 0;
        } else if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
            std::size_t pos = 15;
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            std::int64_t length = 0;
            const auto [end, error] = std::from_chars(line.data() + pos, line.data() + line.size(), length);
            if (error == std::errc() && end != line.data() + pos && length >= 0)
                self->FAnnounced = length;
        }
        return bytes;
    }

    // Called by libcurl while the request runs, after every block of data
    // and about once a second otherwise: ends the transfer once aborted and
    // reports each new block.
    static int TransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<THttp*>(user);
        if (self->FAbort.load())
            return 1;
        if (self->FSink && self->FProgress) {
            const auto received = static_cast<std::int64_t>(self->FReceived);
            if (received > self->FReported) {
                self->FReported = received;
                (*self->FProgress)(received, self->FAnnounced);
            }
        }
        return self->FAbort.load() ? 1 : 0;
    }

    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
    {
        auto* self = static_cast<THttp*>(user);
        // Under the lock, so that a Disconnect either sees the new socket or
        // has set the abort flag before it is made.
        const std::lock_guard lock(self->FSocketsMutex);
        if (self->FAbort.load())
            return CURL_SOCKET_BAD;
        const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD)
            self->FSockets.insert(socket);
        return socket;
    }

    static int CloseSocket(void* user, curl_socket_t socket)
    {
        auto* self = static_cast<THttp*>(user);
        const std::lock_guard lock(self->FSocketsMutex);
        self->FSockets.erase(socket);
        return ::close(socket);
    }

    const std::atomic<bool>& FAbort;
    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;

    std::mutex FSocketsMutex;
    std::set<curl_socket_t> FSockets;

    // State of the request in progress (update thread only).
    TBodySink* FSink = nullptr;
    std::uint64_t FMaxBytes = 0;
    std::uint64_t FReceived = 0;
    bool FFailed = false;
    std::int64_t FAnnounced = -1;
    std::int64_t FReported = 0;
    const TProgress* FProgress = nullptr;
};

bool IsNewerVersion(const std::string& local, const std::string& remote)
{
    std::vector<std::string> localParts;
    std::vector<std::string> remoteParts;
    SplitStr(local, ".", localParts);
    SplitStr(remote, ".", remoteParts);
    if (localParts.size() != remoteParts.size())
        return false;
    for (std::size_t i = 0; i < localParts.size(); ++i) {
        const std::int64_t mine = VersionPart(localParts[i]);
        const std::int64_t theirs = VersionPart(remoteParts[i]);
        if (mine != theirs)
            return theirs > mine;
    }
    return false;
}

bool RunFile(int programFd, const std::string& fileName)
{
    if (programFd < 0 || fileName.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(fileName, ec);
    if (ec)
        return false;
    // A script is read by its interpreter through /dev/fd/N, so its
    // descriptor must stay open across the exec; a binary's must not.
    char start[2] = {};
    const bool script = ::pread(programFd, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';

    // Everything the new process needs is prepared before fork: between fork
    // and exec only async-signal-safe calls are allowed.
    const std::string file = path.string();
    const std::string folder = path.parent_path().string();
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    // Where the kernel lacks close_range, the descriptors below this are
    // closed one by one.
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = openMax > 0 && openMax < 1048576 ? static_cast<int>(openMax) : 1048576;
    // The new process reports a failed exec through this pipe; a successful
    // exec closes it without a word.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    TFd reportRead(report[0]);
    TFd reportWrite(report[1]);

    // Two forks: the middle process ends at once and is reaped here, so the
    // update program passes to the system's init process, never lingers as
    // a zombie of this one, and is not waited for.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        int error = 0;
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal = 1; signal < NSIG; ++signal)
                ::signal(signal, SIG_DFL);
            // The program becomes descriptor 3 and the report pipe 4 (moved
            // above both first, so neither overwrites the other); standard
            // input, output and error stay, everything else is closed.
            const int program = ::fcntl(programFd, F_DUPFD, 10);
            const int pipe = ::fcntl(report[1], F_DUPFD, 10);
            if (program < 0 || pipe < 0 || ::dup2(program, 3) != 3 || ::dup2(pipe, 4) != 4)
                ::_exit(127);
            if (::close_range(5, ~0U, 0) != 0)
                for (int fd = 5; fd < lastFd; ++fd)
                    ::close(fd);
            ::fcntl(4, F_SETFD, FD_CLOEXEC);
            ::fcntl(3, F_SETFD, script ? 0 : FD_CLOEXEC);
            error = ::chdir(folder.c_str()) == 0 ? 0 : errno;
            if (error == 0) {
                ::fexecve(3, argv, environ);
                error = errno;
            }
            [[maybe_unused]] const ssize_t ignored = ::write(4, &error, sizeof error);
            ::_exit(127);
        }
        if (child < 0) {
            error = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    reportWrite.Reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(reportRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == 0;
}

std::uint64_t TCheckUpdateThread::MaxBytesSetting(const std::string& text)
{
    std::uint64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    while (last != first && (last[-1] == ' ' || last[-1] == '\t'))
        --last;
    const auto [end, error] = std::from_chars(first, last, value);
    // libcurl takes the cap as a signed 64-bit count: larger ones would wrap.
    if (first == last || error != std::errc() || end != last || value == 0
        || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return DefaultMaxBytes;
    return value;
}

TCheckUpdateThread::TCheckUpdateThread()
    : TBaseThread(5)
{
    // The thread frees itself once its run has ended (the flag takes effect
    // at Start, so the client may still turn it off before).
    FreeOnTerminate = true;
}

TCheckUpdateThread::~TCheckUpdateThread() = default;

void TCheckUpdateThread::BeforeExecute()
{
    TBaseThread::BeforeExecute();
    SetUpdateState(0);
    {
        const std::lock_guard lock(FHttpMutex);
        FHttp = std::make_unique<THttp>(FAbort, ReadTimeoutSeconds, CaFile);
    }
    FProgress = 0;
    FbTry = false;
}

void TCheckUpdateThread::AfterExecute()
{
    {
        const std::lock_guard lock(FHttpMutex);
        FHttp.reset();
    }
    FProgramFd.Reset();
    TBaseThread::AfterExecute();
}

void TCheckUpdateThread::AbortWork()
{
    FAbort = true;
    const std::lock_guard lock(FHttpMutex);
    if (FHttp)
        FHttp->Disconnect();
}

bool TCheckUpdateThread::SyncCall(void (TCheckUpdateThread::*call)())
{
    if (Synchronize([this, call] { (this->*call)(); }))
        return true;
    // The main thread is gone: the program is ending, so is the run.
    Terminate();
    return false;
}

void TCheckUpdateThread::DoExecute()
{
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!SodiumReady() || !HexToBytes(PublicKey, key, sizeof key)) {
        // Nothing could ever be trusted, so nothing is asked for.
        std::cerr << "Kestrova: no update check: [Update] PublicKey must be 64 hexadecimal digits\n";
        return;
    }
    // After Yes to the failure question the next pass starts at once; a pass
    // that then ends without that question waits before the next one, ever
    // longer, so a failing endpoint is not asked again and again.
    std::int32_t delay = RetryFirstDelayMs;
    for (;;) {
        FRetryAsked = false;
        RunPass();
        if (Terminated() || !FbTry)
            break;
        if (FRetryAsked) {
            delay = RetryFirstDelayMs;
            continue;
        }
        if (!WaitBeforeRetry(delay))
            break;
        delay = delay > RetryLongestDelayMs / 2 ? RetryLongestDelayMs : delay * 2;
    }
}

bool TCheckUpdateThread::WaitBeforeRetry(std::int32_t milliseconds)
{
    SetUpdateState(0);
    FProgress = 0; // nothing is being downloaded while the run waits
    for (std::int32_t left = milliseconds; left > 0; left -= 1000) {
        FInfo = std::to_string((left + 999) / 1000) + InfoRetryIn;
        if (!SyncCall(&TCheckUpdateThread::UpdateFormIfShown))
            return false;
        // Terminate (a confirmed close of the window) wakes the wait at once.
        if (WaitForWake(std::min<std::int32_t>(left, 1000)) || Terminated())
            return false;
    }
    return !Terminated();
}

void TCheckUpdateThread::RunPass()
{
    SetUpdateState(0);
    FProgramFd.Reset();
    const std::string appPath = GetAppPath();
    const std::string versionFile = appPath + VersionFileName;
    const std::string programFile = appPath + ProgramFileName;
    RemoveFile(versionFile);
    RemoveFile(programFile);

    if (!DownLoadFile(FormatAddress(DownLoadPath, VersionApp, ParentID), versionFile))
        return;
    if (!CheckVerInfo(versionFile)) {
        // A version file that is not signed by the release key is a failed
        // download, shown as one; its program is never asked for.
        if (!FSigned) {
            FInfo = InfoFailed;
            if (SyncCall(&TCheckUpdateThread::ShowForm))
                ReportFailure();
        }
        return;
    }

    SetUpdateState(0);
    FInfo = InfoStarting;
    if (!SyncCall(&TCheckUpdateThread::ShowForm))
        return;

    try {
        FProgress = 0;
        if (!SyncCall(&TCheckUpdateThread::UpdateForm))
            return;
        const bool ok = DownLoadProgram(FormatAddress(DownLoadPath, ProgramApp, ParentID), programFile);
        if (!ok) {
            RemoveFile(programFile);
            ReportFailure();
            return;
        }
        FInfo = InfoDownloaded;
        SetUpdateState(1);
        SyncCall(&TCheckUpdateThread::UpdateForm);
    } catch (...) {
        RemoveFile(programFile);
        ReportFailure();
    }
}

void TCheckUpdateThread::ReportFailure()
{
    FProgramFd.Reset();
    // The bar shows how far a download got, never a full bar for a failure.
    FProgress = 0;
    FInfo = InfoFailed;
    SetUpdateState(-1);
    SyncCall(&TCheckUpdateThread::UpdateForm);
}

bool TCheckUpdateThread::DownLoadProgram(const std::string& url, const std::string& programFile)
{
    if (!FHttp)
        return false;
    TProgramSink sink(programFile);
    if (!sink.Valid())
        return false;
    const bool got = FHttp->Get(url, MaxBytes, sink, [this](std::int64_t received, std::int64_t announced) {
        HttpWork(received, announced);
    });
    // Only a file whose bytes hash to the signed digest is ever started.
    if (!got || sink.Digest() != FSha256)
        return false;
    FProgramFd = sink.Seal();
    return FProgramFd.Valid();
}

bool TCheckUpdateThread::DownLoadFile(const std::string& url, const std::string& fileName)
{
    TMemorySink sink;
    if (!FHttp || !FHttp->Get(url, MaxVersionFileBytes, sink, [this](std::int64_t received, std::int64_t announced) {
            HttpWork(received, announced);
        }))
        return false;
    WriteFileBytes(fileName, sink.Bytes);
    return true;
}

bool TCheckUpdateThread::VerifyVersionFile(const std::string& bytes)
{
    FSha256.clear();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    unsigned char digest[crypto_hash_sha256_BYTES];
    const std::vector<std::string_view> lines = FirstLines(bytes, 3);
    if (!SodiumReady() || lines.size() < 3 || !HexToBytes(PublicKey, publicKey, sizeof publicKey))
        return false;
    const std::string digestHex = TaggedValue(lines[1], DigestTag);
    if (!HexToBytes(digestHex, digest, sizeof digest) ||
        !HexToBytes(TaggedValue(lines[2], SignatureTag), signature, sizeof signature))
        return false;
    // What is signed: the version line and the digest line, each ended by
    // LF, whatever line ends the file itself uses.
    std::string message;
    message.append(lines[0]).append("\n").append(lines[1]).append("\n");
    if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                    publicKey) != 0)
        return false;
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    FSha256 = hex;
    return true;
}

void TCheckUpdateThread::HttpWork(std::int64_t workCount, std::int64_t announced)
{
    // Without an announced length there is no percentage to show.
    if (announced > 0)
        FProgress = static_cast<std::int32_t>(std::min<std::int64_t>(100, workCount * 100 / announced));
    if (!Ui)
        return;
    SyncCall(&TCheckUpdateThread::UpdateFormIfShown);
}

void TCheckUpdateThread::UpdateFormIfShown()
{
    if (Ui && Ui->Exists())
        UpdateForm();
}

bool TCheckUpdateThread::CheckVerInfo(const std::string& fileName)
{
    FSigned = false;
    FVersion.clear();
    if (fileName.empty())
        return false;
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ostringstream read;
    read << file.rdbuf();
    if (file.bad())
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    const std::string bytes = read.str();
    // The signature is checked first: nothing of an unsigned file is used.
    FSigned = VerifyVersionFile(bytes);
    if (!FSigned)
        return false;
    TTxtDatFile table;
    std::istringstream stream(bytes);
    table.LoadFromStream(stream);
    if (table.Count() == 0)
        return false;
    FVersion = DelimitedText(*table.GetItem(0));
    return IsNewerVersion(LocalVersion, FVersion);
}

void TCheckUpdateThread::ShowForm()
{
    if (Ui)
        Ui->ShowForm(FInfo, FVersion);
}

void TCheckUpdateThread::UpdateForm()
{
    if (!Ui)
        return;
    Ui->UpdateForm(FInfo, FProgress.load());
    switch (UpdateState()) {
    case -1:
        if (Ui->AskRetry()) {
            FbTry = true;
            FRetryAsked = true;
        } else {
            FbTry = false;
            Ui->CloseWithoutQuestion();
        }
        break;
    case 1:
        // No pass follows either way; after OK the program ends and the
        // update program runs from the file kept open since it was verified.
        FbTry = false;
        if (!Ui->AskRestart()) {
            Ui->CloseWithoutQuestion();
        } else if (RunFile(FProgramFd.Get(), GetAppPath() + ProgramFileName)) {
            Ui->QuitApplication();
        } else {
            Ui->TellCannotStart();
            Ui->CloseWithoutQuestion();
        }
        break;
    default:
        break;
    }
}

} // namespace kestrova
