#include "TCheckUpdateThread.h"

#include "AppPath.h"
#include "TTxtDatFile.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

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

// The largest answers accepted: a version file is a few lines, the update
// program a few megabytes. Anything bigger is a failed download, so a
// runaway endpoint cannot exhaust memory.
constexpr std::size_t MaxVersionFileBytes = 64 * 1024;
constexpr std::size_t MaxProgramBytes = std::size_t{512} * 1024 * 1024;

constexpr const char* UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 1.1.4322)";
constexpr const char* AcceptHeader =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*";
constexpr const char* AcceptLanguageHeader = "Accept-Language: zh-cn";
constexpr const char* ContentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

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

// The HTTP client of one run: one libcurl easy handle that keeps its cookies
// in memory across the requests of the run. Get runs on the update thread;
// Disconnect may come from any thread and shuts down the sockets of the
// request in progress, so that it fails at once instead of at the next
// progress call.
class TCheckUpdateThread::THttp {
public:
    using TProgress = std::function<void(std::int64_t received, std::int64_t announced)>;

    THttp(const std::atomic<bool>& abort, long timeoutSeconds)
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
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        // An empty name turns the cookie engine on without any file.
        curl_easy_setopt(FCurl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(FCurl, CURLOPT_USERAGENT, UserAgent);
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
        // The read time-out: a request fails once it has received less than
        // one byte per second for that long.
        curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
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

    // GETs the address into body; true only for a complete answer with a
    // success status that fits within maxBytes.
    bool Get(const std::string& url, std::size_t maxBytes, std::string& body, const TProgress& progress)
    {
        body.clear();
        if (!FCurl || FAbort.load())
            return false;
        FBody = &body;
        FMaxBytes = maxBytes;
        FTooBig = false;
        FAnnounced = -1;
        FReported = 0;
        FProgress = &progress;
        curl_easy_setopt(FCurl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(FCurl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        const CURLcode result = curl_easy_perform(FCurl);
        FBody = nullptr;
        FProgress = nullptr;
        long status = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        // A connection cut by Disconnect may look like a normal end of an
        // answer without a length, hence the second look at the flag.
        if (result != CURLE_OK || FTooBig || FAbort.load() || status < 200 || status > 299) {
            body.clear();
            return false;
        }
        return true;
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
        if (self->FAbort.load() || !self->FBody)
            return 0;
        if (self->FBody->size() + bytes > self->FMaxBytes) {
            self->FTooBig = true;
            return 0;
        }
        self->FBody->append(data, bytes);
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
            if (self->FBody)
                self->FBody->clear();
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
        if (self->FBody && self->FProgress) {
            const auto received = static_cast<std::int64_t>(self->FBody->size());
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
    std::string* FBody = nullptr;
    std::size_t FMaxBytes = 0;
    bool FTooBig = false;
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

void RunFile(const std::string& fileName)
{
    if (fileName.empty())
        return;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(fileName, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec))
        return;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return;
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR);

    // Everything the new process needs is prepared before fork: between fork
    // and exec only async-signal-safe calls are allowed.
    const std::string file = path.string();
    const std::string folder = path.parent_path().string();
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    // Where the kernel lacks close_range, the descriptors below this are
    // closed one by one.
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = openMax > 0 && openMax < 1048576 ? static_cast<int>(openMax) : 1048576;

    // Two forks: the middle process ends at once and is reaped here, so the
    // update program passes to the system's init process, never lingers as
    // a zombie of this one, and is not waited for.
    const pid_t middle = ::fork();
    if (middle < 0)
        return;
    if (middle == 0) {
        if (::fork() == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal = 1; signal < NSIG; ++signal)
                ::signal(signal, SIG_DFL);
            // Standard input, output and error stay; every other descriptor
            // of this program is closed.
            if (::close_range(3, ~0U, 0) != 0)
                for (int fd = 3; fd < lastFd; ++fd)
                    ::close(fd);
            if (::chdir(folder.c_str()) == 0)
                ::execve(file.c_str(), argv, environ);
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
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
        FHttp = std::make_unique<THttp>(FAbort, ReadTimeoutSeconds);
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
    do {
        RunPass();
    } while (!Terminated() && FbTry);
}

void TCheckUpdateThread::RunPass()
{
    SetUpdateState(0);
    const std::string appPath = GetAppPath();
    const std::string versionFile = appPath + VersionFileName;
    const std::string programFile = appPath + ProgramFileName;
    RemoveFile(versionFile);
    RemoveFile(programFile);

    if (!DownLoadFile(FormatAddress(DownLoadPath, VersionApp, ParentID), versionFile, MaxVersionFileBytes))
        return;
    if (!CheckVerInfo(versionFile))
        return;

    SetUpdateState(0);
    FInfo = InfoStarting;
    if (!SyncCall(&TCheckUpdateThread::ShowForm))
        return;

    try {
        FProgress = 0;
        if (!SyncCall(&TCheckUpdateThread::UpdateForm))
            return;
        std::string program;
        bool ok = DownLoad(FormatAddress(DownLoadPath, ProgramApp, ParentID), MaxProgramBytes, program);
        // Only bytes signed with the release key are ever saved, and so
        // ever started.
        ok = ok && VerifyDownload(program);
        if (ok)
            WriteFileBytes(programFile, program);
        FInfo = ok ? InfoDownloaded : InfoFailed;
        SetUpdateState(ok ? 1 : -1);
        SyncCall(&TCheckUpdateThread::UpdateForm);
    } catch (...) {
        RemoveFile(programFile);
        SetUpdateState(-1);
        FInfo = InfoFailed;
        SyncCall(&TCheckUpdateThread::UpdateForm);
    }
}

bool TCheckUpdateThread::DownLoad(const std::string& url, std::size_t maxBytes, std::string& body)
{
    if (!FHttp || !FHttp->Get(url, maxBytes, body, [this](std::int64_t received, std::int64_t announced) {
            HttpWork(received, announced);
        }))
        return false;
    return !body.empty();
}

bool TCheckUpdateThread::DownLoadFile(const std::string& url, const std::string& fileName, std::size_t maxBytes)
{
    std::string body;
    if (!DownLoad(url, maxBytes, body))
        return false;
    WriteFileBytes(fileName, body);
    return true;
}

bool TCheckUpdateThread::VerifyDownload(const std::string& bytes) const
{
    if (!SodiumReady())
        return false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    if (!HexToBytes(PublicKey, publicKey, sizeof publicKey) || !HexToBytes(FSignature, signature, sizeof signature))
        return false;
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       publicKey) == 0;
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
    FSignature.clear();
    if (fileName.empty())
        return false;
    TTxtDatFile table;
    table.LoadFromFile(fileName);
    if (table.Count() == 0)
        return false;
    FVersion = DelimitedText(*table.GetItem(0));
    // The release's signature, on a line of its own after the version.
    for (int i = 1; i < table.Count(); ++i) {
        const auto* record = table.GetItem(i);
        if (record->size() >= 2 && (*record)[0] == SignatureTag) {
            FSignature = (*record)[1];
            break;
        }
    }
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
        } else {
            FbTry = false;
            Ui->CloseWithoutQuestion();
        }
        break;
    case 1:
        if (Ui->AskRestart()) {
            // The program ends now; no pass may follow and delete the file
            // that the update program runs from.
            FbTry = false;
            RunFile(GetAppPath() + ProgramFileName);
            Ui->QuitApplication();
        } else {
            FbTry = false;
            Ui->CloseWithoutQuestion();
        }
        break;
    default:
        break;
    }
}

} // namespace kestrova
