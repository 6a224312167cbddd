/*
 * Makes Chinese the default locale, then loads Qt's translations, so the locale stays set even
 * when the load fails.
 */
#include "ui/ChineseLocale.h"

#include "app/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvel::ui {

bool installChineseLocale(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // installTranslator() takes no ownership; the application as parent keeps the translator alive
    // while it is in use.
    auto* translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        qCWarning(lcApp).noquote() << "Qt's Chinese translations (qtbase_zh_CN.qm) not found in" << dir;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace quorvel::ui
