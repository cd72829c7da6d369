#include "core/text/cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace radix {
namespace {

// One conversion descriptor per call keeps the codec free of shared state; opening one
// costs a few microseconds, far below anything a window does with the text.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `input`; `skipInvalid` tells how many input bytes to drop when a sequence
    // cannot be converted, each such sequence giving one "?".
    template <typename SkipFn>
    std::string Convert(std::string_view input, SkipFn skipInvalid) {
        std::string output;
        output.reserve(input.size() * 2);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            size_t done = iconv(handle_, &in, &inLeft, &out, &outLeft);
            int error = errno;
            output.append(buffer, static_cast<size_t>(out - buffer));
            if (done != static_cast<size_t>(-1)) {
                break;
            }
            if (error == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: an unconvertible or truncated sequence.
            size_t skip = skipInvalid(std::string_view(in, inLeft));
            output.push_back('?');
            in += skip;
            inLeft -= skip;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t handle_;
};

// Length of the UTF-8 sequence at the start of `rest`, or 1 for a byte that starts none.
size_t Utf8SequenceLength(std::string_view rest) {
    auto lead = static_cast<unsigned char>(rest[0]);
    size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 1;
    if (length > rest.size()) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
    Converter converter("CP1251", "UTF-8");
    return converter.Convert(utf8, Utf8SequenceLength);
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    Converter converter("UTF-8", "CP1251");
    return converter.Convert(cp1251, [](std::string_view) { return size_t{1}; });
}

}  // namespace radix
