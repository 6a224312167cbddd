#include "app/Settings.h"

#include "app/Conversions.h"
#include "app/Log.h"
#include "app/Money.h"
#include "app/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <optional>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quorvel {

namespace {

constexpr qint64 kRecordSize = 128;
constexpr int kLastSlot = 255;
constexpr qsizetype kMaxTextBytes = kRecordSize - 2;

bool validSlot(int slot)
{
    return slot >= 1 && slot <= kLastSlot;
}

bool isTextKind(SettingKind kind)
{
    return kind == SettingKind::String || kind == SettingKind::HuaStr || kind == SettingKind::LastTicket;
}

QString pathOf(const QString& dir, SettingKind kind)
{
    return QDir(dir).filePath(SaveClass::fileName(kind));
}

QVariant emptyValue(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Boolean:
        return QVariant(false);
    case SettingKind::Long:
        return QVariant(qint32(0));
    case SettingKind::Currency:
        return QVariant::fromValue(Money {});
    default:
        return QVariant(QString());
    }
}

bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isMoney(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Money>();
}

// An amount exactly, without trailing zeros: "5", "1.5", "-0.0001".
QString moneyText(Money m)
{
    const bool negative = m.units < 0;
    const quint64 abs = negative ? quint64(0) - quint64(m.units) : quint64(m.units);
    QString out = QString::number(abs / Money::kScale);
    if (const quint64 rest = abs % Money::kScale) {
        QString decimals = QString::number(rest).rightJustified(4, u'0');
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        out += u'.' + decimals;
    }
    return negative ? u'-' + out : out;
}

// A Money read from a Currency slot converts to its text and to a double,
// as a number would (QVariant::toString, toDouble).
void registerMoneyConversions()
{
    [[maybe_unused]] static const bool registered = [] {
        QMetaType::registerConverter<Money, QString>(moneyText);
        QMetaType::registerConverter<Money, double>(&Money::toDouble);
        return true;
    }();
}

// "True" / "False" the way the system writes truth values as text.
std::optional<bool> truthText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<qint32> toLong(const QVariant& v)
{
    std::optional<qint64> whole;
    const int id = v.metaType().id();
    if (!v.isValid()) {
        whole = 0;
    } else if (id == QMetaType::Bool) {
        whole = v.toBool() ? -1 : 0;
    } else if (isMoney(v)) {
        // Exact for every amount a Long can hold: the double carries
        // units / 10000 to far more than the four decimals.
        whole = RoundHalfEven(v.value<Money>().toDouble());
    } else if (id == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qint32>::max()))
            whole = qint64(u);
    } else if (isIntegerType(id)) {
        whole = v.toLongLong();
    } else {
        std::optional<double> d;
        if (isFloatType(id)) {
            d = v.toDouble();
        } else if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            const QString text = v.toString();
            if (const auto truth = truthText(text))
                d = *truth ? -1.0 : 0.0;
            else
                d = numberFromText(text);
        }
        if (d && std::isfinite(*d))
            whole = RoundHalfEven(*d);
    }
    if (!whole || *whole < std::numeric_limits<qint32>::min() || *whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*whole);
}

std::optional<bool> toBoolean(const QVariant& v)
{
    const int id = v.metaType().id();
    if (!v.isValid())
        return false;
    if (id == QMetaType::Bool)
        return v.toBool();
    if (isMoney(v))
        return v.value<Money>().units != 0;
    if (isIntegerType(id))
        return v.toLongLong() != 0 || v.toULongLong() != 0;
    if (isFloatType(id)) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return std::nullopt;
        return d != 0.0;
    }
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        const QString text = v.toString();
        if (const auto truth = truthText(text))
            return truth;
        if (const auto d = numberFromText(text))
            return *d != 0.0;
    }
    return std::nullopt;
}

std::optional<qint64> toCurrencyUnits(const QVariant& v)
{
    const int id = v.metaType().id();
    if (!v.isValid())
        return 0;
    if (isMoney(v))
        return v.value<Money>().units;
    if (id == QMetaType::Bool)
        return v.toBool() ? -Money::kScale : 0;
    // Every whole number is an amount in yuan, whatever its width.
    constexpr qint64 maxYuan = std::numeric_limits<qint64>::max() / Money::kScale;
    if (id == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(maxYuan))
            return std::nullopt;
        return qint64(u) * Money::kScale;
    }
    if (isIntegerType(id)) {
        const qint64 yuan = v.toLongLong();
        if (yuan > maxYuan || yuan < -maxYuan)
            return std::nullopt;
        return yuan * Money::kScale;
    }
    std::optional<double> d;
    if (isFloatType(id)) {
        d = v.toDouble();
    } else if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        d = numberFromText(v.toString());
    }
    if (!d)
        return std::nullopt;
    const auto m = moneyFromDouble(*d);
    if (!m)
        return std::nullopt;
    return m->units;
}

std::optional<QString> toText(const QVariant& v)
{
    const int id = v.metaType().id();
    if (!v.isValid())
        return QString();
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (isMoney(v))
        return moneyText(v.value<Money>());
    if (isFloatType(id))
        return QString::number(v.toDouble(), 'g', 15);
    if (id == QMetaType::QString || id == QMetaType::QByteArray || isIntegerType(id))
        return v.toString();
    if (v.canConvert<QString>())
        return v.toString();
    return std::nullopt;
}

// The bytes a value takes at the start of its record; nothing when it
// cannot be converted or does not fit.
std::optional<QByteArray> encode(SettingKind kind, const QVariant& value)
{
    QByteArray out;
    switch (kind) {
    case SettingKind::Boolean: {
        const auto b = toBoolean(value);
        if (!b)
            return std::nullopt;
        out = QByteArray(2, *b ? char(0xFF) : char(0));
        break;
    }
    case SettingKind::Long: {
        const auto l = toLong(value);
        if (!l)
            return std::nullopt;
        out.resize(4);
        qToLittleEndian<qint32>(*l, out.data());
        break;
    }
    case SettingKind::Currency: {
        const auto units = toCurrencyUnits(value);
        if (!units)
            return std::nullopt;
        out.resize(8);
        qToLittleEndian<qint64>(*units, out.data());
        break;
    }
    case SettingKind::String:
    case SettingKind::HuaStr:
    case SettingKind::LastTicket: {
        const auto text = toText(value);
        if (!text)
            return std::nullopt;
        const QByteArray bytes = toAnsi(*text);
        if (bytes.size() > kMaxTextBytes)
            return std::nullopt;
        // A character the code page cannot hold would come back as something
        // else; keep the old value rather than store a changed text.
        if (fromAnsi(bytes) != *text)
            return std::nullopt;
        out.resize(2);
        qToLittleEndian<quint16>(quint16(bytes.size()), out.data());
        out += bytes;
        break;
    }
    }
    return out;
}

QVariant decode(SettingKind kind, const QByteArray& record, const QString& path, int slot)
{
    // Bytes the file does not have read as zero.
    auto padded = [&](qsizetype n) {
        QByteArray b = record.left(n);
        if (b.size() < n)
            b.append(QByteArray(n - b.size(), '\0'));
        return b;
    };
    switch (kind) {
    case SettingKind::Boolean:
        return QVariant(qFromLittleEndian<qint16>(padded(2).constData()) != 0);
    case SettingKind::Long:
        return QVariant(qFromLittleEndian<qint32>(padded(4).constData()));
    case SettingKind::Currency:
        return QVariant::fromValue(Money::fromUnits(qFromLittleEndian<qint64>(padded(8).constData())));
    default:
        break;
    }
    const quint16 length = qFromLittleEndian<quint16>(padded(2).constData());
    if (length > kMaxTextBytes) {
        qCWarning(lcApp).noquote() << "settings:" << path << "slot" << slot << "holds a text length of"
                                   << length << "bytes, more than a record can hold; read as empty";
        return QVariant(QString());
    }
    return QVariant(fromAnsi(record.mid(2, length)));
}

} // namespace

namespace {

// Makes what was written to file reach the disk before the write counts as
// done: the last ticket serial written for a ticket must outlive a power cut
// just as the ticket does.
bool syncToDisk(QFile& file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    // Not on Windows: QFile hands out no native handle there for
    // FlushFileBuffers. The rewrite through QSaveFile syncs its file itself.
    return true;
#endif
}

// Overwrites whole records of a file that already holds them. Nothing grows,
// so a full disk cannot cut the write short, and a record is far smaller than
// a disk sector. This is the common case (the last ticket serial is written
// for every ticket) and spares a copy and a sync of the whole file.
bool writeInPlace(const QString& path, const QByteArray& value, int first, int last)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray record = value;
    record.append(QByteArray(kRecordSize - record.size(), '\0'));
    for (int slot = first; slot <= last; ++slot) {
        if (!file.seek(qint64(slot - 1) * kRecordSize) || file.write(record) != record.size())
            return false;
    }
    return syncToDisk(file);
}

// The whole content of a slot file: empty when the file does not exist,
// nothing when it cannot be read (a directory in its place, no permission).
std::optional<QByteArray> readWhole(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::nullopt;
    if (!info.exists())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The value of a slot in a file's content.
QVariant recordValue(SettingKind kind, const QByteArray& content, int slot, const QString& path)
{
    if (!validSlot(slot))
        return emptyValue(kind);
    const qint64 offset = qint64(slot - 1) * kRecordSize;
    if (offset >= content.size())
        return emptyValue(kind);
    return decode(kind, content.mid(offset, kRecordSize), path, slot);
}

// Writes the value into slots first..last of the file of kind. known, when
// given, is the file's present content (else the file is read); on success it
// holds the file's new content.
bool saveRecords(
    const QString& dir, SettingKind kind, const QVariant& value, int first, int last, QByteArray* known)
{
    const QString path = pathOf(dir, kind);
    const QString name = SaveClass::fileName(kind);
    if (!validSlot(first) || !validSlot(last) || first > last) {
        qCWarning(lcApp).noquote() << "settings:" << name << "slots" << first << "to" << last
                                   << "are not 1-255; nothing written";
        return false;
    }
    const auto bytes = encode(kind, value);
    if (!bytes) {
        // The value itself is left out of the line: it may be an address or
        // anything an operator typed.
        qCWarning(lcApp).noquote() << "settings:" << name << "slot" << first
                                   << (isTextKind(kind) ? "text does not fit a record"
                                                        : "value does not convert")
                                   << "; old value kept";
        return false;
    }

    QByteArray content;
    if (known) {
        content = *known;
    } else {
        const QFileInfo info(path);
        if (info.isDir()) {
            qCWarning(lcApp).noquote() << "settings:" << path << "is a directory; nothing written";
            return false;
        }
        if (info.exists()) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly)) {
                qCWarning(lcApp).noquote() << "settings: cannot read" << path << ":" << old.errorString();
                return false;
            }
            content = old.readAll();
            old.close();
        }
    }

    QByteArray record = *bytes;
    record.append(QByteArray(kRecordSize - record.size(), '\0'));
    const qint64 needed = qint64(last) * kRecordSize;
    const bool inPlace = content.size() >= needed;
    if (content.size() < needed)
        content.append(QByteArray(needed - content.size(), '\0'));
    for (int slot = first; slot <= last; ++slot)
        content.replace(qint64(slot - 1) * kRecordSize, kRecordSize, record);

    if (!(inPlace && writeInPlace(path, *bytes, first, last))) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qCWarning(lcApp).noquote() << "settings: cannot write" << path << ":" << file.errorString();
            return false;
        }
        // Flush and measure before committing: a write cut short by a full
        // disk shows in flush() and in the size, while commit() alone may
        // still report success and put the cut file in place of the good one.
        const bool complete
            = file.write(content) == content.size() && file.flush() && file.size() == content.size();
        if (!complete) {
            qCWarning(lcApp).noquote()
                << "settings: writing" << path << "failed:" << file.errorString() << "; old file kept";
            file.cancelWriting();
            return false;
        }
        if (!file.commit()) {
            qCWarning(lcApp).noquote()
                << "settings: replacing" << path << "failed:" << file.errorString() << "; old file kept";
            return false;
        }
    }
    if (known)
        *known = content;
    return true;
}

} // namespace

SaveClass::SaveClass(QString directory)
    : m_dir(std::move(directory))
{
    registerMoneyConversions();
}

QString SaveClass::fileName(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Boolean:
        return QStringLiteral("Boolean.sie");
    case SettingKind::Long:
        return QStringLiteral("Long.sie");
    case SettingKind::Currency:
        return QStringLiteral("Currency.sie");
    case SettingKind::String:
        return QStringLiteral("String.sie");
    case SettingKind::HuaStr:
        return QStringLiteral("HuaStr.sie");
    case SettingKind::LastTicket:
        return QStringLiteral("LastTicket.sie");
    }
    return QString();
}

QVariant SaveClass::OpenAllData(SettingKind kind, int slot) const
{
    if (!validSlot(slot))
        return emptyValue(kind);
    const QString path = pathOf(m_dir, kind);
    if (QFileInfo(path).isDir())
        return emptyValue(kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return emptyValue(kind); // a missing file reads as empty
    const qint64 offset = (slot - 1) * kRecordSize;
    if (offset >= file.size() || !file.seek(offset))
        return emptyValue(kind);
    const QByteArray record = file.read(kRecordSize);
    file.close();
    if (record.isEmpty())
        return emptyValue(kind);
    return decode(kind, record, path, slot);
}

bool SaveClass::SaveAllData(SettingKind kind, const QVariant& value, int first, int last) const
{
    return saveRecords(m_dir, kind, value, first, last, nullptr);
}

Settings::Settings(QString directory)
    : m_dir(std::move(directory))
    , m_stringFile(std::make_shared<CachedFile>())
{
    registerMoneyConversions();
}

bool Settings::loadStringFile() const
{
    if (m_stringFile->loaded)
        return true;
    const auto content = readWhole(pathOf(m_dir, SettingKind::String));
    if (!content)
        return false;
    m_stringFile->content = *content;
    m_stringFile->loaded = true;
    return true;
}

QVariant Settings::ReadSetting(SettingKind kind, int slot) const
{
    if (kind == SettingKind::String && loadStringFile())
        return recordValue(kind, m_stringFile->content, slot, pathOf(m_dir, kind));
    return SaveClass(m_dir).OpenAllData(kind, slot);
}

bool Settings::WriteSetting(SettingKind kind, const QVariant& value, int first, int last) const
{
    if (kind != SettingKind::String || !loadStringFile())
        return SaveClass(m_dir).SaveAllData(kind, value, first, last);
    if (saveRecords(m_dir, kind, value, first, last, &m_stringFile->content))
        return true;
    // A write that failed half-way may have left some records changed: the
    // next access reads the file again.
    m_stringFile->loaded = false;
    m_stringFile->content.clear();
    return false;
}

} // namespace quorvel
