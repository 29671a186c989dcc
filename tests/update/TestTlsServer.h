#pragma once

#include "support/TempFolder.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

// An https endpoint on 127.0.0.1 at a free port, with a certificate of its
// own for that address: the openssl command's test server, answering each
// request with the file of the request's name in its folder, sent as it is
// (status line, headers and body).
class TTestTlsServer {
public:
    explicit TTestTlsServer(int port)
        : FPort(port)
    {
        const std::string make = "cd '" + FFolder.Path().string() +
                                 "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
                                 " -keyout key.pem -out cert.pem -subj /CN=127.0.0.1"
                                 " -addext subjectAltName=IP:127.0.0.1 -days 2 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            throw std::runtime_error("test certificate cannot be made");
        const std::string accept = "127.0.0.1:" + std::to_string(FPort);
        FPid = ::fork();
        if (FPid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(FFolder.Path().c_str()) == 0)
                ::execlp("openssl", "openssl", "s_server", "-quiet", "-HTTP", "-accept", accept.c_str(), "-cert",
                         "cert.pem", "-key", "key.pem", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (FPid < 0 || !WaitListening())
            throw std::runtime_error("test https server does not start");
    }

    ~TTestTlsServer()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    TTestTlsServer(const TTestTlsServer&) = delete;
    TTestTlsServer& operator=(const TTestTlsServer&) = delete;

    [[nodiscard]] std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(FPort); }
    // The certificate, to be trusted as its own authority.
    [[nodiscard]] std::string CaFile() const { return FFolder.File("cert.pem"); }

    // The answer to "GET /<target>": a whole HTTP answer.
    void Answer(const std::string& target, const std::string& answer) const { WriteBytes(FFolder.File(target), answer); }

private:
    // Up to ten seconds for the server to take connections.
    [[nodiscard]] bool WaitListening() const
    {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(FPort));
            const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (connected)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    TempFolder FFolder;
    int FPort;
    pid_t FPid = -1;
};

} // namespace kestrova::test
