#pragma once

#include "FactoryData.h"

#include <QString>

namespace quorvel::initdb {

// Creates a data directory's two database files, never overwriting one.
// Each file is built under a temporary name, inside one transaction, and
// renamed into place only when both are complete, so a failure leaves no
// half database behind.
class DataDirCreator {
public:
    enum class Result { Created, Refused, Failed };

    explicit DataDirCreator(QString dir);

    // error: a clear sentence for the operator when the result is not Created.
    Result create(const ReservedPasswords& passwords, QString& error);

private:
    bool buildFile(const QString& path, bool parameterDb, const ReservedPasswords& passwords, QString& error);

    QString m_dir;
};

} // namespace quorvel::initdb
