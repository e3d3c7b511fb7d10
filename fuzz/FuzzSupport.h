#pragma once
// What the fuzz targets share: reading the fuzzer's bytes as a sequence of small choices, turning bytes
// into a text the way a user could type it, and stopping at the first difference from the reference.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The fuzzer's bytes, taken from the front; past the end every read gives 0 and Empty() is true.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::size_t Left() const { return Empty() ? 0 : size_ - at_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    std::uint16_t Word() { return std::uint16_t(Byte() | Byte() << 8); }
    // Up to count bytes (fewer at the end).
    QByteArray Bytes(std::size_t count)
    {
        const std::size_t taken = std::min(count, Left());
        QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), qsizetype(taken));
        at_ += taken;
        return bytes;
    }
    QByteArray Rest() { return Bytes(Left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A text from bytes: each byte one character of U+0000..U+00FF (readable corpus files, and the blanks,
// controls and Latin-1 letters a user may type), or, when wide is set, UTF-16 units in little-endian
// pairs, lone surrogates included.
inline QString TextFromBytes(const QByteArray& bytes, bool wide)
{
    if (!wide)
        return QString::fromLatin1(bytes);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8)));
    return text;
}

// The text's UTF-16 units in hexadecimal, for a report.
inline std::string Units(const QString& text)
{
    std::string units;
    char unit[8];
    for (QChar c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", unsigned(c.unicode()));
        units += unit;
    }
    return units;
}

inline std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// A difference from the reference: says what differed and ends the run, so the fuzzer keeps the input.
[[noreturn]] inline void Mismatch(const std::string& what)
{
    std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz

// Ends the run with the message when the condition does not hold; the message is made only then.
#define FUZZ_CHECK(holds, what)                                                                            \
    do {                                                                                                   \
        if (!(holds))                                                                                      \
            fuzz::Mismatch(what);                                                                          \
    } while (false)
