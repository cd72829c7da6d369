// Clears the two times of day that chmcmd writes into a compiled help file (the ITSF header's
// and the #SYSTEM file's), so that the same pages always give the same bytes. Both are in
// milliseconds since midnight, and no viewer reads them.
// Usage: chm_fixed_time FILE.chm
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chm_fixed_time FILE.chm\n");
        return 2;
    }
    std::string bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    constexpr std::size_t kHeaderTime = 16;
    if (bytes.size() < kHeaderTime + 4 || bytes.compare(0, 4, "ITSF") != 0) {
        std::fprintf(stderr, "chm_fixed_time: %s is not a compiled help file\n", argv[1]);
        return 1;
    }
    // The #SYSTEM entry of code 10 (four bytes of time) was written moments after the header.
    const std::uint32_t headerTime = BigEndian(bytes, kHeaderTime);
    const std::string entry("\x0a\x00\x04\x00", 4);
    for (std::size_t at = bytes.find(entry); at != std::string::npos && at + 8 <= bytes.size();
         at = bytes.find(entry, at + 1)) {
        constexpr std::uint32_t kDay = 86'400'000;
        const std::uint32_t time = LittleEndian(bytes, at + 4);
        if (time < kDay && headerTime < kDay && (time + kDay - headerTime) % kDay < 60'000) {
            bytes.replace(at + 4, 4, 4, '\0');
            break;
        }
    }
    bytes.replace(kHeaderTime, 4, 4, '\0');
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
