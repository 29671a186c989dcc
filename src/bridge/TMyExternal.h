#pragma once

#include "bridge/TBridgeHost.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The object behind a page's window.external. Pages call its fifteen methods
// by name, in any letter case, with text arguments; each method runs on the
// main thread and yields S_OK, or a failure code with the failure's message.
class TMyExternal : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t S_OK = 0;
    static constexpr std::int32_t E_UNEXPECTED = static_cast<std::int32_t>(0x8000FFFF);
    static constexpr std::int32_t DISP_E_UNKNOWNNAME = static_cast<std::int32_t>(0x80020006);
    static constexpr std::int32_t DISP_E_BADPARAMCOUNT = static_cast<std::int32_t>(0x8002000E);

    struct TMethod {
        std::int32_t dispId;
        std::string_view name;
        int argCount;
    };
    // The interface's methods in their order; DISPIDs 201 to 215.
    static const std::array<TMethod, 15>& Methods();
    // Name lookup without regard to letter case.
    static std::optional<TMethod> GetIDOfName(std::string_view name);

    struct TResult {
        std::int32_t code = S_OK;
        std::string message;
    };

    TMyExternal(TBridgeHost& host, QObject* parent = nullptr);

    // Calls a method by DISPID with its text arguments.
    TResult Invoke(std::int32_t dispId, const std::vector<std::string>& args);
    // Calls a method by name, as a page script does.
    TResult InvokeByName(std::string_view name, const std::vector<std::string>& args);

    // The entry point of the page shim (through the web channel): returns
    // {"code": int, "message": text}.
    Q_INVOKABLE QVariantMap invoke(const QString& name, const QStringList& args);

Q_SIGNALS:
    // Every call that arrived from a page, with its arguments as received.
    void called(const QString& name, const QStringList& args);

private:
    void Lookup(TBridgeHost::Tab tab, bool flag, bool cursor, TCommand command, std::vector<std::string> params);

    TBridgeHost& FHost;
};

} // namespace kestrova
