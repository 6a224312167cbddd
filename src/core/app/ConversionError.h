#pragma once

#include <QString>
#include <stdexcept>

namespace quorvel {

// Raised by a conversion of bad input (non-hex text, a bad date, an amount out
// of range). It abandons the current step; the dispatcher catches it at its
// boundary and logs the line together with what() .
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& what)
        : std::runtime_error(what.toStdString())
    { }
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace quorvel
