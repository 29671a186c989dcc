#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kestrova {

// One program per user and display. The first start listens on a local
// socket in a folder of the user's own (0700, in the private runtime
// folder); a later start hands its arguments over that socket and ends.
// Both ends check that the other runs as the same user, so another local
// user can neither hand this program a feed nor receive one.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Hands the arguments to a program already running for this user and
    // display; true when it took them (this start then ends). Otherwise
    // this start becomes the one that listens, and false comes back; so it
    // does too when no private folder can be had (each start then runs on
    // its own, as before).
    bool HandOverOrListen(const QStringList& arguments);

    // The socket's file: <runtime folder>/kestrova/instance-<display>;
    // empty when the folder is missing or not private to this user.
    static QString SocketFile();

signals:
    // A later start's arguments (feeds as absolute paths), on the window's thread.
    void argumentsReceived(const QStringList& arguments);

private:
    void Accept();

    QLocalServer FServer;
};

} // namespace kestrova
