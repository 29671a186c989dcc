#pragma once

#include "TBaseThread.h"
#include "TUpdateUi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

// Compares two dotted versions ("1.0.0.2"): true when remote is newer.
// Parts are trimmed; a part that is not a number counts as 0; a different
// number of parts is never newer.
bool IsNewerVersion(const std::string& local, const std::string& remote);

// Starts the file as a new process (made executable first) in its own
// folder, not waited for, inheriting no descriptors; a missing file or a
// failure to start is ignored.
void RunFile(const std::string& fileName);

// The background update check: asks the endpoint for the version file,
// and when it names a newer version shows the update window, downloads the
// update program with progress, verifies its Ed25519 signature, and on the
// user's consent starts it and ends the program.
class TCheckUpdateThread : public TBaseThread {
public:
    // Made with FreeOnTerminate set: the thread frees itself when its run
    // ends (a client may still clear the flag before Start).
    TCheckUpdateThread();
    ~TCheckUpdateThread() override;

    // Address pattern of both requests, "%s" for the file, "%d" for ParentID.
    std::string DownLoadPath;
    std::int32_t ParentID = 0;
    // The signing key of releases (hexadecimal, 32 bytes); empty: no download is ever trusted.
    std::string PublicKey;
    // The running program's version, four numbers.
    std::string LocalVersion;
    // Seconds before a request with no data fails (30 by default; tests shorten it).
    long ReadTimeoutSeconds = 30;
    // The window and the user; must outlive the thread's synchronized calls.
    TUpdateUi* Ui = nullptr;

    [[nodiscard]] std::int32_t UpdateState() const { return FUpdateState.load(); }
    void SetUpdateState(std::int32_t value) { FUpdateState.store(value); }
    [[nodiscard]] const std::string& Version() const { return FVersion; }
    [[nodiscard]] std::int32_t Progress() const { return FProgress.load(); }

    // Reads the version file; true when it names a newer version.
    bool CheckVerInfo(const std::string& fileName);
    void ShowForm();
    void UpdateForm();

protected:
    void BeforeExecute() override;
    void DoExecute() override;
    void AfterExecute() override;
    void AbortWork() override;

private:
    class THttp;
    // One pass of the run: version file, then (when newer) the program.
    void RunPass();
    // GETs the address into body; false for a failed request, an empty
    // answer or one larger than maxBytes.
    bool DownLoad(const std::string& url, std::size_t maxBytes, std::string& body);
    // GETs the address into the file; false, writing nothing, when DownLoad
    // fails.
    bool DownLoadFile(const std::string& url, const std::string& fileName, std::size_t maxBytes);
    // True when the bytes carry the version file's signature by the release key.
    bool VerifyDownload(const std::string& bytes) const;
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
    std::unique_ptr<THttp> FHttp;
    std::atomic<std::int32_t> FUpdateState{0};
    std::string FVersion;
    std::string FInfo;
    std::atomic<std::int32_t> FProgress{0};
    // Set by AbortWork from the main thread: the request in progress, and
    // any later one of this run, fails at once.
    std::atomic<bool> FAbort{false};
    bool FbTry = false;
    std::string FSignature; // from the version file's "ed25519" line
};

} // namespace kestrova
