#include "shell/TSingleInstance.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// Marks a hand-over, so a stray connection is not taken for one.
constexpr quint32 Magic = 0x4b535631; // "KSV1"
// A hand-over is a few paths; anything longer is not one of ours.
constexpr qint64 MaxMessage = 64 * 1024;
constexpr int TimeoutMs = 3000;
constexpr int AnswerTimeoutMs = 10000;

// True when the process at the other end of the socket runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The folder, made when missing, and only when it is a real folder of this
// user's that no one else may enter.
bool PrivateFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0077) == 0;
}

// The display the windows go to, as a part of a file name.
QString DisplayName()
{
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QString name = QString::fromLocal8Bit(display);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("none") : name.left(64);
}

// A hand-over: the mark, the length of the rest, then the arguments in
// UTF-8, each ended by a NUL (which no path or option holds).
QByteArray Message(const QStringList& arguments)
{
    QByteArray body;
    for (const QString& argument : arguments)
        body += argument.toUtf8() + '\0';
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << Magic << static_cast<quint32>(body.size());
    return message + body;
}

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent)
{
    connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::SocketFile()
{
    // Qt checks that the runtime folder is this user's and private (it is
    // made so under the temporary folder when the desktop gives none).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !PrivateFolder(QFile::encodeName(runtime)))
        return {};
    const QString folder = runtime + QStringLiteral("/kestrova");
    if (!PrivateFolder(QFile::encodeName(folder)))
        return {};
    return folder + QStringLiteral("/instance-") + DisplayName();
}

bool TSingleInstance::HandOverOrListen(const QStringList& arguments)
{
    const QString file = SocketFile();
    if (file.isEmpty())
        return false;
    // Feeds named relative to this start's folder mean the same to the other.
    QStringList handed;
    for (const QString& argument : arguments)
        handed << (argument.startsWith(QLatin1Char('-')) ? argument : QFileInfo(argument).absoluteFilePath());
    // Two tries: a program that was starting at the same moment may have
    // taken the name between our connect and our listen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(file);
        if (socket.waitForConnected(TimeoutMs)) {
            if (!PeerIsThisUser(socket))
                return false; // cannot be in our private folder; run apart rather than trust it
            socket.write(Message(handed));
            // False too when the bytes went out at once.
            socket.waitForBytesWritten(TimeoutMs);
            // The running program answers once it has the arguments. One
            // that does not (busy for long) keeps its socket: this start
            // then runs on its own.
            return socket.waitForReadyRead(AnswerTimeoutMs) && socket.read(1) == "K";
        }
        // No one listens on it: a socket left by a program that ended, or
        // none yet. The folder is ours alone, so whatever is there is ours
        // to replace.
        QLocalServer::removeServer(file);
        FServer.setSocketOptions(QLocalServer::UserAccessOption);
        if (FServer.listen(file))
            return false;
        // Another start took the name between our connect and our listen:
        // hand over to it instead.
    }
    return false;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A start that connects and says nothing is let go.
        QTimer::singleShot(TimeoutMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            const QByteArray head = socket->peek(8);
            if (head.size() < 8)
                return; // the rest is still to come
            QDataStream in(head);
            quint32 magic = 0;
            quint32 size = 0;
            in >> magic >> size;
            if (magic != Magic || size > MaxMessage) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < 8 + static_cast<qint64>(size))
                return;
            socket->read(8);
            const QByteArray body = socket->read(size);
            QStringList arguments;
            for (const QByteArray& argument : body.split('\0'))
                if (!argument.isEmpty())
                    arguments << QString::fromUtf8(argument);
            socket->write("K");
            socket->flush();
            emit argumentsReceived(arguments);
        });
    }
}

} // namespace kestrova
