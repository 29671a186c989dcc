#include "bridge/TExternalContainer.h"

#include <QFile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <stdexcept>

namespace kestrova {

namespace {

// Stands for the list of method names in the shim's source.
constexpr QLatin1StringView NamesPlaceholder("KESTROVA_METHOD_NAMES");

QString ReadResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Missing resource " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}


} // namespace

QString TExternalContainer::ShimScript()
{
    static const QString script = [] {
        QStringList quoted;
        for (const auto& method : TMyExternal::Methods())
            quoted << '"' + QString::fromLatin1(method.name.data(), static_cast<qsizetype>(method.name.size())) + '"';
        QString shim = ReadResource(QStringLiteral(":/kestrova/external-shim.js"));
        shim.replace(NamesPlaceholder, '[' + quoted.join(',') + ']');
        return ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + shim;
    }();
    return script;
}

TExternalContainer::TExternalContainer(QWebEngineView* hostedBrowser, TBridgeHost& host)
    : TNulWBContainer(hostedBrowser)
    , FExternalObj(host)
{
    FChannel.registerObject(QStringLiteral("kestrova"), &FExternalObj);
    setWebChannel(&FChannel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("kestrova-external"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(ShimScript());
    scripts().insert(script);
}

TExternalContainer::~TExternalContainer()
{
    setWebChannel(nullptr);
}

} // namespace kestrova
