#include "db/PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <QtGlobal>

namespace quorvel::db {

namespace {

constexpr int kIterations = kPasswordIterations;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

int iterationsForNewHashes()
{
    bool ok = false;
    const int lowered = qEnvironmentVariableIntValue(kLowerIterationsVariable, &ok);
    return ok && lowered >= 1 && lowered < kIterations ? lowered : kIterations;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kHashBytes);
}

// Whether two secrets are equal, in a time that tells nothing about them:
// neither where they first differ nor how long either is. Qt offers no public
// constant-time comparison, and OpenSSL's CRYPTO_memcmp would bring in a
// library for one function, so the comparison is our own and kept free of
// early exits: both sides are first reduced to SHA-256 digests (which also
// takes the lengths out of the comparison; equal digests mean equal inputs),
// then the XOR of every byte pair of the two fixed 32-byte digests is
// accumulated and looked at only once, at the end. The accumulator is
// volatile so that the compiler cannot turn the loop into an early-exit
// search.
bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    const QByteArray da = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray db = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    volatile unsigned char diff = 0;
    for (qsizetype i = 0; i < da.size(); ++i)
        diff = diff | static_cast<unsigned char>(da[i] ^ db[i]);
    return diff == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed& out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < 1 || out.iterations > 10'000'000)
        return false;
    out.salt = QByteArray::fromHex(parts[2].toLatin1());
    out.hash = QByteArray::fromHex(parts[3].toLatin1());
    return !out.salt.isEmpty() && out.hash.size() == kHashBytes;
}

} // namespace

QString hashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (char& c : salt)
        c = static_cast<char>(rng->bounded(256));
    const int iterations = iterationsForNewHashes();
    return QStringList { kScheme, QString::number(iterations), QString::fromLatin1(salt.toHex()),
        QString::fromLatin1(derive(password, salt, iterations).toHex()) }
        .join(QLatin1Char('$'));
}

bool isHashedPassword(const QString& stored)
{
    Parsed p;
    return parse(stored, p);
}

bool checkPassword(const QString& stored, const QString& typed)
{
    Parsed p;
    if (!parse(stored, p))
        return sameSecret(stored.toUtf8(), typed.toUtf8());
    return sameSecret(derive(typed, p.salt, p.iterations), p.hash);
}

QString generatePassword(int length)
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    QRandomGenerator* rng = QRandomGenerator::system();
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out += alphabet.at(rng->bounded(int(alphabet.size())));
    return out;
}

} // namespace quorvel::db
