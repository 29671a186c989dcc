/*
 * Gives a page its window.external and connects that object to TMyExternal. ShimScript joins Qt's
 * channel library with the shim, and the constructor injects the result into each document and
 * registers the bridge object on the channel. A call in the page goes through the proxy to
 * bridge.invoke; the result comes back to report, which throws a script error when the code is not
 * 0.
 */
#include "bridge/TExternalContainer.h"

#include <QFile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kestrova {

namespace {

// window.external: answers the method names in any letter case, turns every
// argument into text, queues calls made before the channel is up, and turns
// a failed call into a script error carrying the failure's message.
constexpr const char* Shim = R"js(
(function () {
  var names = %1;
  var bridge = null;
  var waiting = [];
  function report(result) {
    if (result && result.code !== 0) {
      var code = '0x' + (result.code >>> 0).toString(16).toUpperCase();
      setTimeout(function () { throw new Error(result.message || code); }, 0);
    }
  }
  function send(name, args) { bridge.invoke(name, args, report); }
  function method(name) {
    return function () {
      var args = [];
      for (var i = 0; i < arguments.length; i++)
        args.push(arguments[i] === undefined ? '' : String(arguments[i]));
      if (bridge) send(name, args); else waiting.push([name, args]);
    };
  }
  function find(prop) {
    if (typeof prop !== 'string') return null;
    var lower = prop.toLowerCase();
    for (var i = 0; i < names.length; i++)
      if (names[i].toLowerCase() === lower) return names[i];
    return null;
  }
  var external = new Proxy({}, {
    get: function (target, prop) { return find(prop) ? method(prop) : undefined; },
    has: function (target, prop) { return find(prop) !== null; }
  });
  Object.defineProperty(window, 'external', { value: external, writable: false, configurable: false });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.kestrova;
    var calls = waiting; waiting = [];
    for (var i = 0; i < calls.length; i++) send(calls[i][0], calls[i][1]);
  });
})();
)js";

} // namespace

QString TExternalContainer::ShimScript()
{
    // Built on the first call and then shared; the method table it draws on is constant.
    static const QString script = [] {
        QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        channelJs.open(QIODevice::ReadOnly);
        QStringList quoted;
        for (const auto& method : TMyExternal::Methods())
            quoted << '"' + QString::fromLatin1(method.name.data(), static_cast<qsizetype>(method.name.size())) + '"';
        // The library comes first because the shim creates a QWebChannel as soon as it runs. The
        // quoted names replace %1 as a script array, beginning ["DoViewHcIndex","DoGJLetter".
        return QString::fromUtf8(channelJs.readAll()) + QString::fromLatin1(Shim).arg('[' + quoted.join(',') + ']');
    }();
    return script;
}

TExternalContainer::TExternalContainer(QWebEngineView* hostedBrowser, TBridgeHost& host)
    : TNulWBContainer(hostedBrowser)
    , fExternalObj(host)
{
    // This name must match channel.objects.kestrova in the shim.
    fChannel.registerObject(QStringLiteral("kestrova"), &fExternalObj);
    setWebChannel(&fChannel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("kestrova-external"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The same world as the channel's, since the shim needs qt.webChannelTransport there, and the
    // one where the page's own scripts run and look for window.external.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(ShimScript());
    scripts().insert(script);
}

TExternalContainer::~TExternalContainer()
{
    // Members are destroyed before the base class, so the page must let go of fChannel while it
    // still exists.
    setWebChannel(nullptr);
}

} // namespace kestrova
