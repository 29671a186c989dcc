#pragma once

#include "threads/TBaseThread.h"
#include "settings/TProgramSettings.h"
#include "base/TFd.h"
#include "update/TUpdateUi.h"
#include "update/TVersionFileVerifier.h"
// The checker's free pieces (starting the program, comparing versions),
// which its callers reach through this header.
#include "update/RunFile.h"
#include "update/VersionFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova {

class THttpClient;

// The background update check: asks the endpoint for the version file and
// checks its Ed25519 signature; when the signed file names a newer version,
// shows the update window, streams the update program to a new file while
// hashing it, compares the hash with the signed one, and on the user's
// consent starts that very file and ends the program.
class TCheckUpdateThread : public TBaseThread {
public:
    // Made with FreeOnTerminate set: the thread frees itself when its run
    // ends (a client may still clear the flag before Start).
    TCheckUpdateThread();
    ~TCheckUpdateThread() override;

    // Address pattern of both requests, "%s" for the file, "%d" for ParentID.
    std::string DownLoadPath;
    std::int32_t ParentID = 0;
    // The signing key of releases (64 hexadecimal digits). Anything else:
    // the run asks nothing at all and says why on standard error.
    std::string PublicKey;
    // The largest update program accepted, in bytes.
    std::uint64_t MaxBytes = DefaultMaxBytes;
    static constexpr std::uint64_t DefaultMaxBytes = TUpdateSettings::DefaultMaxBytes;
    // The [Update] MaxBytes setting as a byte count, as the settings read it.
    static std::uint64_t MaxBytesSetting(const std::string& text) { return TUpdateSettings::MaxBytesSetting(text); }
    // Trusted certificate authorities for https (a PEM file) instead of the
    // system's; empty: the system's.
    std::string CaFile;
    // Waits after a pass that failed again: the first, doubled each time up
    // to the longest.
    std::int32_t RetryFirstDelayMs = 1000;
    std::int32_t RetryLongestDelayMs = 60000;
    // The running program's version, four numbers.
    std::string LocalVersion;
    // The read time-out in seconds: no connection within it, or a body that
    // arrives slower than two bytes a second for that long, fails the
    // request (30 by default; tests shorten it).
    long ReadTimeoutSeconds = 30;
    // The window and the user; must outlive the thread's synchronized calls.
    TUpdateUi* Ui = nullptr;

    [[nodiscard]] std::int32_t UpdateState() const { return FUpdateState.load(); }
    void SetUpdateState(std::int32_t value) { FUpdateState.store(value); }
    [[nodiscard]] const std::string& Version() const { return FVersion; }
    [[nodiscard]] std::int32_t Progress() const { return FProgress.load(); }

    // Reads the version file; true when it is signed by the release key and
    // names a newer version. VersionFileSigned tells the two apart;
    // Refusal says why an unsigned one was refused.
    bool CheckVerInfo(const std::string& fileName);
    [[nodiscard]] bool VersionFileSigned() const { return FSigned; }
    [[nodiscard]] const std::string& Refusal() const { return FRefusal; }
    void ShowForm();
    void UpdateForm();
    // The step and its figures, as the window is told them.
    [[nodiscard]] TUpdateStatus Status() const;

protected:
    void BeforeExecute() override;
    void DoExecute() override;
    void AfterExecute() override;
    void AbortWork() override;

private:
    // One pass of the run: version file, then (when newer) the program.
    void RunPass();
    // The download of the update program, streamed into programFile; on
    // success FProgramFd holds a read-only descriptor of what was verified.
    bool DownLoadProgram(const std::string& url, const std::string& programFile);
    // The pass ends as a failed download: status, question.
    void ReportFailure();
    // The pass ends without a usable version file: one line on standard
    // error, unless the run was stopped.
    void TellWhyEnded(const std::string& reason) const;
    // Waits before the next pass, showing the seconds left; false when the
    // run was stopped meanwhile.
    bool WaitBeforeRetry(std::int32_t milliseconds);
    // GETs the address into the version file; false, writing nothing, for
    // a failed request or an empty answer.
    bool DownLoadFile(const std::string& url, const std::string& fileName);
    // The signature check for PublicKey, made again only when the key
    // changed since the last call.
    const TVersionFileVerifier& Verifier();
    void HttpWork(std::int64_t workCount, std::int64_t announced);
    // UpdateForm when the update window exists, which only the main thread
    // may ask.
    void UpdateFormIfShown();
    // Runs the call on the main thread; when the program is ending and it
    // cannot run, terminates the run and answers false.
    bool SyncCall(void (TCheckUpdateThread::*call)());

    // Guards FHttp for AbortWork, which comes from the main thread while
    // the run makes or frees the client.
    std::mutex FHttpMutex;
    std::unique_ptr<THttpClient> FHttp;
    std::atomic<std::int32_t> FUpdateState{0};
    std::string FVersion;
    // The step the window shows, and the seconds of the wait before a retry.
    TUpdateStep FStep = TUpdateStep::None;
    std::int32_t FSecondsLeft = 0;
    std::atomic<std::int32_t> FProgress{0};
    // Set by AbortWork from the main thread: the request in progress, and
    // any later one of this run, fails at once.
    std::atomic<bool> FAbort{false};
    // Set by the answers in UpdateForm: another pass follows this one.
    bool FTry = false;
    // Set when the user answers Yes to the failure question: the next pass
    // starts at once.
    bool FRetryAsked = false;
    bool FSigned = false;
    // Why the last version file was not taken as signed.
    std::string FRefusal;
    // The program's digest, from the signed version file.
    std::optional<TProgramDigest> FProgramDigest;
    // The release key as decoded, and the text it was decoded from.
    std::optional<TVersionFileVerifier> FVerifier;
    std::string FVerifierKey;
    // The verified update program, read-only (main thread only while the
    // run waits on a synchronized call).
    TFd FProgramFd;
};

} // namespace kestrova
