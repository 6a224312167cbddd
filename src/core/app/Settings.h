#pragma once

#include "app/SettingSlots.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

namespace quorvel {

// Reads and writes one value in one slot (SaveClass). Every access opens the
// kind's file, reads or writes one record, and closes it again.
class SaveClass {
public:
    explicit SaveClass(QString directory);

    // bool for Boolean, qint32 (int) for Long, Money for Currency (its
    // QVariant converts to text and to double), QString for the three text
    // kinds. A failed read gives 0, false or the empty text.
    QVariant OpenAllData(SettingKind kind, int slot) const;
    // Converts value to the kind's type and writes it into slots first..last.
    // Returns false when nothing was written (slot 0, a text over 126 bytes,
    // a file that cannot be opened); the old value then stays.
    //
    // Conversions: to Long by rounding to the nearest whole number, halves to
    // the even neighbour (numbers, Money and number texts; true is -1); to
    // Boolean by testing for non-zero ("True"/"False" texts too); to text by
    // the value's ordinary text form (true is "True"). Currency takes a Money
    // (QVariant::fromValue, as read) exactly; a whole number of any width is
    // that many yuan, any other number, or a number text, an amount in yuan
    // rounded to four decimals. A value that does not convert (a text that is
    // no number for a Long, a number beyond 32 bits, yuan beyond the 64-bit
    // ten-thousandths) writes nothing.
    //
    // The whole file is rewritten through a temporary file that replaces it
    // only when complete, so a full disk leaves the old file as it was; a
    // file that already holds the slots has them overwritten in place and
    // synced to the disk before the call returns. A missing file is created
    // with zero bytes up to the end of the slot.
    bool SaveAllData(SettingKind kind, const QVariant& value, int first, int last) const;

    // The file of a kind inside directory: "Boolean.sie" ... "LastTicket.sie".
    static QString fileName(SettingKind kind);

private:
    QString m_dir;
};

// The program's view of the slots: ReadSetting / WriteSetting by kind and
// number (the settings tool), read / write by key (everyone else).
//
// String.sie is read once, at its first access, and kept in memory: the last
// ticket serial is written into it for every ticket. Writes go to the file
// and to the copy in memory together, so what is written is read back at
// once; a change made to the file from outside is not seen by an object (or
// its copies) that has already read it. The other kinds go to their file at
// every access.
class Settings {
public:
    explicit Settings(QString directory);

    QVariant ReadSetting(SettingKind kind, int slot) const;
    bool WriteSetting(SettingKind kind, const QVariant& value, int first, int last) const;

    // The slot of a key, read and written as the key's kind: a Long key
    // reads a qint32 from Long.sie, a String key a text from String.sie.
    qint32 read(const LongKey& key) const { return ReadSetting(key.kind, key.slot).toInt(); }
    QString read(const StringKey& key) const { return ReadSetting(key.kind, key.slot).toString(); }
    bool write(const LongKey& key, qint32 value) const
    {
        return WriteSetting(key.kind, value, key.slot, key.slot);
    }
    bool write(const StringKey& key, const QString& value) const
    {
        return WriteSetting(key.kind, value, key.slot, key.slot);
    }
    // A fraction or a wider number is rounded or refused by the caller, not
    // cut to 32 bits on the way in.
    bool write(const LongKey& key, double value) const = delete;

    const QString& directory() const { return m_dir; }

private:
    struct CachedFile {
        bool loaded = false;
        QByteArray content;
    };
    // Reads String.sie into m_stringFile unless it is there; false when the
    // file cannot be read (the access then goes to the file as it stands).
    bool loadStringFile() const;

    QString m_dir;
    std::shared_ptr<CachedFile> m_stringFile; // shared by copies, so they stay coherent
};

} // namespace quorvel
