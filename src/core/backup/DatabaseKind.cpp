/*
 * Supplies the values that set the two database files apart: file names, the table that identifies
 * each, and the operator's texts. Each make function fills one KindTexts; kindTexts builds both at
 * its first call and hands out references to them.
 */
#include "backup/DatabaseKind.h"

#include "db/DataBaseRelated.h"

namespace quorvel::backup {

namespace {

KindTexts makeSwitch()
{
    KindTexts t;
    t.liveFileName = QString::fromLatin1(db::kSwitchFileName);
    t.backupPrefix = QStringLiteral("switch-");
    // The engine's checkKind goes by this table, so it has to be one that the other kind's
    // database does not have.
    t.provingTable = QStringLiteral("InsideExt");
    t.tempFileName = QStringLiteral("SwitchTemp.db");
    t.cliName = QStringLiteral("switch");
    t.name = QStringLiteral("参数数据库");
    t.backingUp = QStringLiteral("正在备份参数数据库，请稍候……");
    t.backupDone = QStringLiteral("备份参数数据库完成！");
    t.liveFileRefused = QStringLiteral("要恢复的参数数据库是当前正在使用的数据库!");
    t.wrongKind = QStringLiteral("选定的数据库不是参数数据库，请检查！");
    t.restoring = QStringLiteral("正在恢复参数数据库，请稍候……");
    t.restoreDone = QStringLiteral("恢复参数数据库操作完成！");
    t.compacting = QStringLiteral("正在压缩/修复参数数据库，请稍候...");
    t.compactFailed = QStringLiteral("参数数据库压缩失败：");
    t.compactDone = QStringLiteral("参数数据库压缩修复完成！");
    t.openFilter = QStringLiteral("参数数据库 (*.db)");
    return t;
}

KindTexts makeBill()
{
    KindTexts t;
    t.liveFileName = QString::fromLatin1(db::kBillFileName);
    t.backupPrefix = QStringLiteral("Bill-");
    t.provingTable = QStringLiteral("Bill");
    t.tempFileName = QStringLiteral("BillTemp.db");
    t.cliName = QStringLiteral("bill");
    t.name = QStringLiteral("话单数据库");
    t.backingUp = QStringLiteral("正在备份话单数据库，请稍候……");
    t.backupDone = QStringLiteral("备份话单数据库完成！");
    t.liveFileRefused = QStringLiteral("要恢复的话单数据库是当前正在使用的数据库!");
    t.wrongKind = QStringLiteral("选定的数据库不是话单数据库，请检查！");
    t.restoring = QStringLiteral("正在恢复话单数据库，请稍候……");
    t.restoreDone = QStringLiteral("恢复话单数据库操作完成！");
    t.compacting = QStringLiteral("正在压缩/修复话单数据库，请稍候...");
    t.compactFailed = QStringLiteral("话单数据库压缩失败：");
    t.compactDone = QStringLiteral("话单数据库压缩修复完成！");
    t.openFilter = QStringLiteral("话单数据库 (*.db)");
    return t;
}

} // namespace

const KindTexts& kindTexts(DatabaseKind kind)
{
    // Function statics are built once, even when several threads call, and live until the program
    // ends, so a caller may keep the reference.
    static const KindTexts switchTexts = makeSwitch();
    static const KindTexts billTexts = makeBill();
    // Any value but Switch gets the Bill texts; a further kind would need its own branch here and
    // in dbFileOf.
    return kind == DatabaseKind::Switch ? switchTexts : billTexts;
}

db::DbFile dbFileOf(DatabaseKind kind)
{
    return kind == DatabaseKind::Switch ? db::DbFile::Switch : db::DbFile::Bill;
}

QString proposedBackupName(DatabaseKind kind, const QDate& today)
{
    // The fixed-width date makes the names of one kind sort by day. An invalid date formats as
    // empty text.
    return kindTexts(kind).backupPrefix + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".db");
}

} // namespace quorvel::backup
