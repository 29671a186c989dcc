/*
 * Runs a small HTTP server inside the test process, so that client code can meet scripted answers,
 * stalls and broken connections. An accept thread polls the listening socket and gives each
 * connection a thread of its own, which reads one request head, records it, asks the handler for
 * an answer, sends that in the way its mode says and closes the socket. The request and thread
 * lists are shared under one mutex; the stop flag and the figures on sent bodies are atomics.
 * Destruction sets the stop flag and joins every thread, so it waits for a handler or pause still
 * running.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova::test {

// One request as the server read it.
struct THttpRequest {
    std::string line; // "GET /path?query HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the header (name without regard to case); empty when absent.
    [[nodiscard]] std::string Header(const std::string& name) const
    {
        // The first header of that name wins; later ones of the same name can be read only from
        // the list itself.
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        return {};
    }
    // The request target, "/path?query".
    [[nodiscard]] std::string Target() const
    {
        const auto first = line.find(' ');
        const auto last = line.rfind(' ');
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters from
        // 4. A line with a single space has first equal to last and gives an empty target.
        return first == std::string::npos || last <= first ? std::string() : line.substr(first + 1, last - first - 1);
    }
};

// How the server answers one request.
struct THttpAnswer {
    enum class TMode {
        Normal,      // status, headers, body
        Hang,        // reads the request and never answers
        DropAtOnce,  // closes the connection without a word
        DropMidBody, // announces the whole body, sends half of it, closes
    };
    TMode mode = TMode::Normal;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Without a length the body ends when the connection closes.
    bool announceLength = true;
    // The body goes out in blocks of this size with a pause after each
    // (0: all at once).
    std::size_t block = 0;
    // The pause follows the last block too: three blocks at 10 ms keep the connection open for at
    // least 30 ms.
    std::chrono::milliseconds pause{0};

    static THttpAnswer Ok(std::string body)
    {
        THttpAnswer answer;
        answer.body = std::move(body);
        return answer;
    }
    static THttpAnswer Status(int status, std::string body = {})
    {
        THttpAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        return answer;
    }
    static THttpAnswer Redirect(const std::string& location)
    {
        THttpAnswer answer;
        answer.status = 302;
        answer.headers.emplace_back("Location", location);
        answer.body = "moved";
        return answer;
    }
    static THttpAnswer Of(TMode mode)
    {
        THttpAnswer answer;
        answer.mode = mode;
        // 64 KiB, so DropMidBody announces 65536 bytes and sends 32768. Hang and DropAtOnce never
        // send it.
        answer.body = std::string(64 * 1024, 'x');
        return answer;
    }
};

// A small HTTP/1.1 server on 127.0.0.1 at a free port: records every
// request and answers each as the handler says, one connection per request.
class TTestHttpServer {
public:
    using THandler = std::function<THttpAnswer(const THttpRequest&)>;

    explicit TTestHttpServer(THandler handler)
        : FHandler(std::move(handler))
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname then reads back which it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListen, 16) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("test server cannot listen");
        FPort = ntohs(address.sin_port);
        // Started last, once the socket listens and FPort is set, because the loop uses the
        // members at once.
        FAcceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~TTestHttpServer()
    {
        // The accept thread is joined first, so that no connection can be added once the list is
        // taken below.
        FStop = true;
        FAcceptThread.join();
        // The threads are moved out under the lock but joined without it: one still in Serve may
        // need FMutex to record its request, and joining it with the lock held would never end.
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(FMutex);
            connections.swap(FConnections);
        }
        for (auto& connection : connections)
            connection.join();
        ::close(FListen);
    }

    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    [[nodiscard]] std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    [[nodiscard]] int Port() const { return FPort; }

    // Returns a copy made under the lock, so the caller can walk it while connections go on adding
    // requests.
    [[nodiscard]] std::vector<THttpRequest> Requests() const
    {
        const std::lock_guard lock(FMutex);
        return FRequests;
    }
    [[nodiscard]] std::vector<std::string> RequestLines() const
    {
        std::vector<std::string> lines;
        for (const auto& request : Requests())
            lines.push_back(request.line);
        return lines;
    }
    // Body bytes sent so far, over all answers.
    [[nodiscard]] std::size_t BodyBytesSent() const { return FBodyBytesSent.load(); }
    // True once the client went away before an answer's body was complete.
    [[nodiscard]] bool BodyCut() const { return FBodyCut.load(); }

    // A port on 127.0.0.1 where nobody listens.
    static int ClosedPort()
    {
        // The socket is bound but never listens, so the system picks a port that is free at that
        // moment, and closing the socket gives it back.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        return ntohs(address.sin_port);
    }

private:
    void AcceptLoop()
    {
        while (!FStop) {
            pollfd ready{FListen, POLLIN, 0};
            // The 20 ms limit bounds how long the loop takes to see FStop; a plain accept would
            // block until the next client came.
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const std::lock_guard lock(FMutex);
            FConnections.emplace_back([this, client] {
                Serve(client);
                ::close(client);
            });
        }
    }

    // Waits up to 20 ms for the socket to become readable; false when the
    // server stops.
    bool WaitReadable(int client, bool& readable) const
    {
        pollfd ready{client, POLLIN, 0};
        // A closed or failed connection counts as readable too, and the recv that follows then
        // reports it. A timeout leaves readable false but still returns true, so callers simply
        // ask again.
        readable = ::poll(&ready, 1, 20) > 0;
        return !FStop;
    }

    void Serve(int client)
    {
        std::string received;
        // The head may arrive in several pieces, so the search runs over all that was received.
        // Only the head is used: a request body is neither waited for nor kept.
        while (received.find("\r\n\r\n") == std::string::npos) {
            bool readable = false;
            if (!WaitReadable(client, readable))
                return;
            if (!readable)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        const THttpRequest request = Parse(received.substr(0, received.find("\r\n\r\n")));
        {
            const std::lock_guard lock(FMutex);
            FRequests.push_back(request);
        }
        // Runs on the connection's thread without the lock, so a handler may call Requests() and
        // finds its own request there already. Handlers of two connections can run at the same
        // time, so state they share needs its own guard.
        const THttpAnswer answer = FHandler(request);
        switch (answer.mode) {
        case THttpAnswer::TMode::DropAtOnce:
            return;
        case THttpAnswer::TMode::Hang:
            // Until the client gives up or the server stops.
            for (;;) {
                bool readable = false;
                if (!WaitReadable(client, readable))
                    return;
                // Whatever else the client sends is read and thrown away, so that its closing the
                // connection shows up as a recv of 0.
                char byte = 0;
                if (readable && ::recv(client, &byte, 1, 0) <= 0)
                    return;
            }
        case THttpAnswer::TMode::DropMidBody: {
            // The length is announced whatever announceLength says, since only then can the client
            // tell that half the body is missing. FBodyCut stays as it was.
            SendHead(client, answer, true);
            SendBody(client, answer.body.substr(0, answer.body.size() / 2), answer);
            return;
        }
        case THttpAnswer::TMode::Normal:
            if (SendHead(client, answer, answer.announceLength) && !SendBody(client, answer.body, answer))
                FBodyCut = true;
            return;
        }
    }

    static THttpRequest Parse(const std::string& head)
    {
        THttpRequest request;
        std::size_t pos = head.find("\r\n");
        request.line = head.substr(0, pos);
        // For "GET /a HTTP/1.1\r\nHost: x" the first line ends at 15, so the header starts at 17
        // and its value, past the blank, is "x". Lines without a colon are passed over; pos has
        // moved on by then, so the loop still ends.
        while (pos != std::string::npos && pos + 2 <= head.size()) {
            const std::size_t start = pos + 2;
            pos = head.find("\r\n", start);
            const std::string line = head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            request.headers.emplace_back(line.substr(0, colon), line.substr(value));
        }
        return request;
    }

    bool SendAll(int client, const std::string& bytes) const
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole test process. send may take only part of the bytes,
            // hence the loop.
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool SendHead(int client, const THttpAnswer& answer, bool announceLength) const
    {
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        if (announceLength)
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        return SendAll(client, head);
    }

    bool SendBody(int client, const std::string& body, const THttpAnswer& answer)
    {
        // With block 4 a body of 10 bytes goes out as 4, 4 and 2, and the count below grows by the
        // same amounts. False means that a send failed or the server is stopping, so in Normal
        // mode either one sets FBodyCut.
        const std::size_t block = answer.block == 0 ? std::max<std::size_t>(body.size(), 1) : answer.block;
        for (std::size_t pos = 0; pos < body.size(); pos += block) {
            if (FStop || !SendAll(client, body.substr(pos, block)))
                return false;
            FBodyBytesSent += std::min(block, body.size() - pos);
            if (answer.pause.count() > 0)
                std::this_thread::sleep_for(answer.pause);
        }
        return true;
    }

    static std::string Reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    THandler FHandler;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<std::size_t> FBodyBytesSent{0};
    std::atomic<bool> FBodyCut{false};
    // Guards FRequests and FConnections. It is mutable so that the const getters can lock it.
    mutable std::mutex FMutex;
    std::vector<THttpRequest> FRequests;
    std::vector<std::thread> FConnections;
    std::thread FAcceptThread;
};

} // namespace kestrova::test
