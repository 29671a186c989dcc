#include "update/THttpClient.h"

#include <charconv>
#include <string_view>

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova {

namespace {

// A body that arrives slower than this, in bytes per second, for the whole
// read time-out ends as a time-out; a trickle of one byte a second counts.
constexpr long LowSpeedLimit = 2;

constexpr const char* UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 1.1.4322)";
constexpr const char* AcceptHeader =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*";
constexpr const char* AcceptLanguageHeader = "Accept-Language: zh-cn";
constexpr const char* ContentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

void EnsureCurlReady()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A small body held in memory: the version file.
class TMemorySink : public THttpClient::TBodySink {
public:
    explicit TMemorySink(std::string& bytes)
        : FBytes(bytes)
    {
    }
    bool Write(const char* data, std::size_t size) override
    {
        FBytes.append(data, size);
        return true;
    }
    bool Reset() override
    {
        FBytes.clear();
        return true;
    }

private:
    std::string& FBytes;
};

} // namespace

THttpClient::THttpClient(const std::atomic<bool>& abort, long timeoutSeconds, const std::string& caFile)
    : FAbort(abort)
{
    EnsureCurlReady();
    FCurl.reset(curl_easy_init());
    if (!FCurl)
        return;
    for (const char* header : {AcceptHeader, AcceptLanguageHeader, ContentTypeHeader}) {
        if (!AddHeader(header)) {
            // A client without its headers sends no request at all.
            FCurl.reset();
            return;
        }
    }
    SetOptions(timeoutSeconds, caFile);
}

THttpClient::~THttpClient()
{
    // The handle goes first, while everything its callbacks reach is whole:
    // cleaning it up closes the connection it kept open for the next
    // request, and that close comes back through CloseSocket.
    FCurl.reset();
}

bool THttpClient::AddHeader(const char* header)
{
    curl_slist* list = curl_slist_append(FHeaders.get(), header);
    if (!list)
        return false;
    // The answer is the list's head: the old one, or the new node when the
    // list was empty; either way the list is owned as a whole again.
    static_cast<void>(FHeaders.release());
    FHeaders.reset(list);
    return true;
}

void THttpClient::SetOptions(long timeoutSeconds, const std::string& caFile)
{
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The peer's certificate and name are always checked.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // An empty name turns the cookie engine on without any file.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, FHeaders.get());
    // The read time-out: no connection within it, or a body slower than the
    // low speed limit for that long, fails the request.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THttpClient::WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &THttpClient::ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THttpClient::TransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &THttpClient::OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &THttpClient::CloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name look-up still running when the client goes is left to end on
    // its own instead of being waited for: stopping the update at program
    // end must not hang on a slow name server.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
}

bool THttpClient::Get(const std::string& url, std::uint64_t maxBytes, TBodySink& sink, const TProgress& progress)
{
    if (!FCurl) {
        FLastError = "no HTTP client";
        return false;
    }
    if (FAbort.load()) {
        FLastError = "stopped";
        return false;
    }
    CURL* curl = FCurl.get();
    FSink = &sink;
    FMaxBytes = maxBytes;
    FFailed = false;
    FTooBig = false;
    FReceived = 0;
    FAnnounced = -1;
    FReported = 0;
    FProgress = &progress;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // A secure endpoint never hands over to plain http.
    const bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    const CURLcode result = curl_easy_perform(curl);
    FSink = nullptr;
    FProgress = nullptr;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A connection cut by Disconnect may look like a normal end of an answer
    // without a length, hence the second look at the flag.
    if (FAbort.load())
        FLastError = "stopped";
    else if (FTooBig || result == CURLE_FILESIZE_EXCEEDED)
        FLastError = "answer larger than " + std::to_string(maxBytes) + " bytes";
    else if (FFailed)
        FLastError = "the answer could not be stored";
    else if (result != CURLE_OK)
        FLastError = curl_easy_strerror(result);
    else if (status < 200 || status > 299)
        FLastError = "HTTP status " + std::to_string(status);
    else if (FReceived == 0)
        FLastError = "empty answer";
    else
        FLastError.clear();
    return FLastError.empty();
}

bool THttpClient::GetBytes(const std::string& url, std::uint64_t maxBytes, std::string& bytes,
                           const TProgress& progress)
{
    TMemorySink sink(bytes);
    return Get(url, maxBytes, sink, progress);
}

void THttpClient::Disconnect()
{
    const std::lock_guard lock(FSocketsMutex);
    for (const curl_socket_t socket : FSockets)
        ::shutdown(socket, SHUT_RDWR);
}

std::size_t THttpClient::WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* self = static_cast<THttpClient*>(user);
    const std::size_t bytes = size * count;
    if (self->FAbort.load() || !self->FSink)
        return 0;
    if (self->FReceived + bytes > self->FMaxBytes) {
        self->FTooBig = true;
        return 0;
    }
    if (!self->FSink->Write(data, bytes)) {
        self->FFailed = true;
        return 0;
    }
    self->FReceived += bytes;
    return bytes;
}

// Each answer of a redirect chain starts with its status line: only the last
// answer's body and announced length count.
std::size_t THttpClient::ReadHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* self = static_cast<THttpClient*>(user);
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

// Called by libcurl while the request runs, after every block of data and
// about once a second otherwise: ends the transfer once aborted and reports
// each new block.
int THttpClient::TransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* self = static_cast<THttpClient*>(user);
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

curl_socket_t THttpClient::OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* self = static_cast<THttpClient*>(user);
    // Under the lock, so that a Disconnect either sees the new socket or has
    // set the abort flag before it is made.
    const std::lock_guard lock(self->FSocketsMutex);
    if (self->FAbort.load())
        return CURL_SOCKET_BAD;
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        self->FSockets.insert(socket);
    return socket;
}

int THttpClient::CloseSocket(void* user, curl_socket_t socket)
{
    auto* self = static_cast<THttpClient*>(user);
    const std::lock_guard lock(self->FSocketsMutex);
    self->FSockets.erase(socket);
    return ::close(socket);
}

} // namespace kestrova
