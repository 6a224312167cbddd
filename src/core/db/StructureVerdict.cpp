#include "db/StructureVerdict.h"

#include "db/Migrations.h"

#include <optional>

namespace quorvel::db {

StructureVerdict checkStructure(QSqlDatabase db, DbFile file)
{
    StructureVerdict v;
    std::optional<int> version;
    if (file == DbFile::Switch) {
        version = readSwitchVersion(db);
        if (!version) {
            v.kind = StructureVerdict::Kind::NoVersion;
            return v;
        }
    } else {
        version = readBillVersion(db, v.error);
        if (!version) {
            v.kind = StructureVerdict::Kind::Unreadable;
            return v;
        }
    }
    v.version = *version;
    // A file of a later program is left alone: this one does not know its
    // structure, and an older program writing into it could spoil it.
    if (v.version > kSchemaVersion) {
        v.kind = StructureVerdict::Kind::Newer;
        return v;
    }
    // Every table and column the file's version has must be there; a file
    // that lacks one would take every ticket or edit and lose it.
    const auto missing = missingStructure(db, file, v.version, v.error);
    if (!missing) {
        v.kind = StructureVerdict::Kind::Unreadable;
        return v;
    }
    if (!missing->isEmpty()) {
        v.kind = StructureVerdict::Kind::Damaged;
        v.missing = *missing;
        return v;
    }
    v.kind = v.version == kSchemaVersion ? StructureVerdict::Kind::Current : StructureVerdict::Kind::Older;
    return v;
}

} // namespace quorvel::db
