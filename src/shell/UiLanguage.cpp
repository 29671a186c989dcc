#include "shell/UiLanguage.h"

#include <QCoreApplication>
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
