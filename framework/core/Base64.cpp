/*
 * Base64 via Qt's QByteArray, wrapping the input with fromRawData; the encoding is made in one
 * line, then cut into lines.
 */
#include "Base64.h"

#include <QByteArray>

#include "TextStream.h"

std::string EncodeBase64(const std::string& data, int lineLength) {
    const QByteArray encoded =
        QByteArray::fromRawData(data.data(), qsizetype(data.size())).toBase64();
    const std::string flat = encoded.toStdString();
    if (lineLength <= 0)
        return flat;
    std::string out;
    // For example, lineLength 76 turns 100 characters into lines of 76 and 24, joined by one line
    // end.
    for (size_t i = 0; i < flat.size(); i += size_t(lineLength)) {
        if (i)
            out += TextOutputStream::kLineEnd;
        out += flat.substr(i, size_t(lineLength));
    }
    return out;
}

std::string DecodeBase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromRawData(text.data(), qsizetype(text.size())))
        .toStdString();
}
