#include "shell/UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <atomic>
#include <memory>

namespace kestrova {

namespace {

std::atomic<TLanguage>& Current()
{
    static std::atomic<TLanguage> language{TLanguage::Chinese};
    return language;
}

std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt's own texts (the file window, the standard buttons), from the
// translations the system's Qt ships.
std::unique_ptr<QTranslator>& InstalledQt()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void InstallQtTranslation(TLanguage language)
{
    if (InstalledQt()) {
        QCoreApplication::removeTranslator(InstalledQt().get());
        InstalledQt().reset();
    }
    // Qt speaks English by itself.
    if (language != TLanguage::Chinese)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // without the package Qt's texts stay English; the program's own are unaffected
    QCoreApplication::installTranslator(translator.get());
    InstalledQt() = std::move(translator);
}

} // namespace

TLanguage ProgramLanguage()
{
    return Current().load();
}

void SetProgramLanguage(TLanguage language)
{
    Current().store(language);
}

bool InstallTranslation(TLanguage language)
{
    InstallQtTranslation(language);
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    if (language == TLanguage::Chinese)
        return true;
    // Compiled into the program from translations/kestrova_<code>.ts.
    auto translator = std::make_unique<QTranslator>();
    const QString code = QString::fromUtf8(LanguageCode(language).data(), LanguageCode(language).size());
    if (!translator->load(QStringLiteral(":/i18n/kestrova_") + code + QStringLiteral(".qm")))
        return false;
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

} // namespace kestrova
