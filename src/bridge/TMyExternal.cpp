#include "bridge/TMyExternal.h"

#include "base/AsciiText.h"

#include <exception>

namespace kestrova {

const std::array<TMyExternal::TMethod, 12>& TMyExternal::Methods()
{
    static const std::array<TMethod, 12> methods = {{
        {201, "DoViewHcIndex", 0},
        {202, "DoGJLetter", 1},
        {203, "DoLineArea", 1},
        {204, "DoViewStation", 1},
        {205, "DoViewLine", 1},
        {206, "DoLineIndex", 0},
        {207, "DoStationIndex", 0},
        {208, "DoSearchStation", 1},
        {209, "DoChangeCity", 1},
        {210, "DoSearchHC", 2},
        {211, "DoViewHC", 2},
        {212, "DoViewSearchLine", 1},
    }};
    return methods;
}

std::optional<TMyExternal::TMethod> TMyExternal::GetIDOfName(std::string_view name)
{
    for (const TMethod& method : Methods()) {
        if (SameTextIgnoringCase(method.name, name))
            return method;
    }
    return std::nullopt;
}

TMyExternal::TMyExternal(TBridgeHost& host, QObject* parent)
    : QObject(parent)
    , FHost(host)
{
}

void TMyExternal::Lookup(TBridgeHost::Tab tab, bool flag, bool cursor, int command, std::vector<std::string> params)
{
    // The flag comes first so the tab switch does not start that tab's index.
    if (flag)
        FHost.SetIndexFlag(tab, 1);
    FHost.ClickTab(tab);
    if (command == 11)
        FHost.ShowTripBusy();
    if (cursor)
        FHost.SetBusyCursor();
    FHost.StartQuery(command, params);
}

TMyExternal::TResult TMyExternal::Invoke(std::int32_t dispId, const std::vector<std::string>& args)
{
    using Tab = TBridgeHost::Tab;
    const auto arg = [&args](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    try {
        switch (dispId) {
        case 201: Lookup(Tab::Transfers, true, false, 9, {}); break;
        case 202: Lookup(Tab::Stations, true, true, 8, {"Letter=" + arg(0)}); break;
        case 203: Lookup(Tab::Lines, false, false, 2, {"Area=" + arg(0)}); break;
        case 204: Lookup(Tab::Stations, true, false, 6, {"Station=" + arg(0)}); break;
        case 205: Lookup(Tab::Lines, false, true, 3, {"Line=" + arg(0)}); break;
        case 206: Lookup(Tab::Lines, false, false, 1, {}); break;
        case 207: Lookup(Tab::Stations, true, false, 5, {}); break;
        case 208: Lookup(Tab::Stations, true, true, 7, {"Station=" + arg(0)}); break;
        case 209: FHost.SetCity(arg(0)); break;
        case 210: Lookup(Tab::Transfers, true, true, 10, {"Chufa=" + arg(0), "Mudi=" + arg(1)}); break;
        case 211: Lookup(Tab::Transfers, true, true, 11, {"Chufa=" + arg(0), "Mudi=" + arg(1)}); break;
        case 212: Lookup(Tab::Lines, false, true, 4, {"Line=" + arg(0)}); break;
        default: return {DISP_E_UNKNOWNNAME, "Unknown name"};
        }
    } catch (const std::exception& e) {
        return {E_UNEXPECTED, e.what()};
    } catch (...) {
        return {E_UNEXPECTED, {}};
    }
    return {};
}

TMyExternal::TResult TMyExternal::InvokeByName(std::string_view name, const std::vector<std::string>& args)
{
    const auto method = GetIDOfName(name);
    if (!method)
        return {DISP_E_UNKNOWNNAME, "Unknown name"};
    if (static_cast<int>(args.size()) != method->argCount)
        return {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"};
    return Invoke(method->dispId, args);
}

QVariantMap TMyExternal::invoke(const QString& name, const QStringList& args)
{
    Q_EMIT called(name, args);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(args.size()));
    for (const QString& a : args)
        texts.push_back(a.toStdString());
    const TResult result = InvokeByName(name.toStdString(), texts);
    return {{"code", result.code}, {"message", QString::fromStdString(result.message)}};
}

} // namespace kestrova
