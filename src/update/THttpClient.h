#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <curl/curl.h>

namespace kestrova {

// The HTTP client of one update run: one libcurl easy handle that keeps its
// cookies in memory across the requests of the run. Get runs on the update
// thread; Disconnect may come from any thread and shuts down the sockets of
// the request in progress, so that it fails at once instead of at the next
// progress call.
class THttpClient {
public:
    // Where the body of an answer goes. Reset starts it again: each answer
    // of a redirect chain begins a new body, and only the last one counts.
    class TBodySink {
    public:
        virtual ~TBodySink() = default;
        virtual bool Write(const char* data, std::size_t size) = 0;
        virtual bool Reset() = 0;
    };

    using TProgress = std::function<void(std::int64_t received, std::int64_t announced)>;

    // abort, once set, fails the request in progress and every later one.
    // timeoutSeconds: no connection within it, or a body slower than two
    // bytes a second for that long, fails the request. caFile: trusted
    // certificate authorities (PEM) instead of the system's when not empty.
    THttpClient(const std::atomic<bool>& abort, long timeoutSeconds, const std::string& caFile);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // GETs the address into the sink; true only for a complete answer with
    // a success status, at least one byte and at most maxBytes. An answer
    // that announces more than maxBytes is refused before its body is read.
    // progress hears of every new block of the last answer's body.
    bool Get(const std::string& url, std::uint64_t maxBytes, TBodySink& sink, const TProgress& progress);
    // The same into memory: bytes holds the body after a true answer.
    bool GetBytes(const std::string& url, std::uint64_t maxBytes, std::string& bytes, const TProgress& progress);
    // Why the last request failed, in a few words ("HTTP status 404",
    // "empty answer", libcurl's reason); empty after a success.
    [[nodiscard]] const std::string& LastError() const { return FLastError; }

    void Disconnect();

private:
    struct TCurlCleanup {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    struct TListCleanup {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    bool AddHeader(const char* header);
    void SetOptions(long timeoutSeconds, const std::string& caFile);

    static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int TransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address);
    static int CloseSocket(void* user, curl_socket_t socket);

    const std::atomic<bool>& FAbort;
    // The sockets of the handle, declared before the handle: libcurl closes
    // the connections it keeps open when the handle is cleaned up, through
    // CloseSocket, which still needs them (the destructor cleans the handle
    // up first all the same).
    std::mutex FSocketsMutex;
    std::set<curl_socket_t> FSockets;
    std::unique_ptr<curl_slist, TListCleanup> FHeaders;
    std::unique_ptr<CURL, TCurlCleanup> FCurl;

    // State of the request in progress (update thread only).
    TBodySink* FSink = nullptr;
    std::uint64_t FMaxBytes = 0;
    std::uint64_t FReceived = 0;
    bool FFailed = false; // the sink refused a block
    bool FTooBig = false; // the body went over maxBytes
    std::int64_t FAnnounced = -1;
    std::int64_t FReported = 0;
    const TProgress* FProgress = nullptr;
    std::string FLastError;
};

} // namespace kestrova
