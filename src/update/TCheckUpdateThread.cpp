#include "update/TCheckUpdateThread.h"

#include "base/AppPath.h"
#include "update/THttpClient.h"
#include "update/TProgramSink.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace kestrova {

namespace {

constexpr const char* VersionFileName = "data/Update.txt";
constexpr const char* ProgramFileName = "Kestrova.bak";
constexpr const char* VersionApp = "Update.txt";
constexpr const char* ProgramApp = "Kestrova.exe";

// The version file is a few lines, held in memory; anything bigger is not
// one. The update program is streamed to disk under its own cap (MaxBytes).
constexpr std::size_t MaxVersionFileBytes = 64 * 1024;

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

std::string ReadFileBytes(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ostringstream read;
    read << file.rdbuf();
    if (file.bad())
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    return read.str();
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
        FHttp = std::make_unique<THttpClient>(FAbort, ReadTimeoutSeconds, CaFile);
    }
    FProgress = 0;
    FTry = false;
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
    if (!Verifier().Valid()) {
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
        if (Terminated() || !FTry)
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
        FStep = TUpdateStep::WaitingRetry;
        FSecondsLeft = (left + 999) / 1000;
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

    // Only a version file signed by the release key may open the window.
    // Anything else (no answer, an error page, a network's login page, an
    // unsigned or damaged file) ends the pass as if nothing newer were
    // offered, and says why on standard error for whoever runs the endpoint;
    // nothing of such a file is used.
    if (!DownLoadFile(FormatAddress(DownLoadPath, VersionApp, ParentID), versionFile)) {
        TellWhyEnded("no version file: " + (FHttp ? FHttp->LastError() : std::string("no HTTP client")));
        return;
    }
    if (!CheckVerInfo(versionFile)) {
        if (!FSigned)
            TellWhyEnded("version file refused: " + FRefusal);
        return;
    }

    SetUpdateState(0);
    FStep = TUpdateStep::Starting;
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
        FStep = TUpdateStep::Downloaded;
        SetUpdateState(1);
        SyncCall(&TCheckUpdateThread::UpdateForm);
    } catch (...) {
        RemoveFile(programFile);
        ReportFailure();
    }
}

void TCheckUpdateThread::TellWhyEnded(const std::string& reason) const
{
    // A stop by the user or at program end needs no explanation.
    if (Terminated())
        return;
    std::cerr << "Kestrova: update check ended: " + reason + "\n" << std::flush;
}

void TCheckUpdateThread::ReportFailure()
{
    FProgramFd.Reset();
    // The bar shows how far a download got, never a full bar for a failure.
    FProgress = 0;
    FStep = TUpdateStep::Failed;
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
    if (!got || !FProgramDigest || sink.Digest() != *FProgramDigest)
        return false;
    FProgramFd = sink.Seal();
    return FProgramFd.Valid();
}

bool TCheckUpdateThread::DownLoadFile(const std::string& url, const std::string& fileName)
{
    if (!FHttp)
        return false;
    std::string bytes;
    const bool got = FHttp->GetBytes(url, MaxVersionFileBytes, bytes,
                                     [this](std::int64_t received, std::int64_t announced) {
                                         HttpWork(received, announced);
                                     });
    if (!got)
        return false;
    WriteFileBytes(fileName, bytes);
    return true;
}

const TVersionFileVerifier& TCheckUpdateThread::Verifier()
{
    if (!FVerifier || FVerifierKey != PublicKey) {
        FVerifier.emplace(PublicKey);
        FVerifierKey = PublicKey;
    }
    return *FVerifier;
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
    FRefusal = "no file name";
    FVersion.clear();
    FProgramDigest.reset();
    if (fileName.empty())
        return false;
    const std::string bytes = ReadFileBytes(fileName);
    // The signature is checked first: nothing of an unsigned file is used,
    // and the version comes from the very line that was signed.
    const std::optional<TSignedVersion> signedVersion = Verifier().Verify(bytes, &FRefusal);
    FSigned = signedVersion.has_value();
    if (!FSigned)
        return false;
    FProgramDigest = signedVersion->ProgramDigest;
    FVersion = VersionText(signedVersion->VersionLine);
    return IsNewerVersion(LocalVersion, FVersion);
}

TUpdateStatus TCheckUpdateThread::Status() const
{
    return {FStep, FProgress.load(), FStep == TUpdateStep::WaitingRetry ? FSecondsLeft : 0};
}

void TCheckUpdateThread::ShowForm()
{
    if (Ui)
        Ui->ShowForm(Status(), FVersion);
}

void TCheckUpdateThread::UpdateForm()
{
    if (!Ui)
        return;
    Ui->UpdateForm(Status());
    switch (UpdateState()) {
    case -1:
        if (Ui->AskRetry()) {
            FTry = true;
            FRetryAsked = true;
        } else {
            FTry = false;
            Ui->CloseWithoutQuestion();
        }
        break;
    case 1:
        // No pass follows either way; after OK the program ends and the
        // update program runs from the file kept open since it was verified.
        FTry = false;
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
