// Names in the report folder beside a result file: the folder's, a report's, a temporary one.
#include "core/report/report_folder.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

#include "core/report/report_layout.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

constexpr std::string_view kFolderSuffix = ".отчёты";
constexpr std::string_view kReportExtension = ".txt";
// Enough of a class or a surname to tell it; a name stays far below the 255 bytes a folder
// entry may take, two bytes a Russian letter.
constexpr size_t kLongestPart = 40;

// The value of the block's labelled line `index` (0-based), its padding and closing "+" left
// out; empty when the block does not have that line.
std::string LineValue(std::string_view block, size_t index, std::string_view label) {
    size_t start = 0;
    for (size_t line = 0; line < index; ++line) {
        size_t end = block.find('\n', start);
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
    std::string_view line = block.substr(start, block.find('\n', start) - start);
    if (!line.starts_with(label)) {
        return {};
    }
    line.remove_prefix(label.size());
    while (!line.empty() && (line.back() == '\r' || line.back() == '+' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

// A Windows-1251 text as a part of a file name: cut, then what Linux, Windows and the shares
// between them refuse or treat specially replaced, and given as UTF-8.
std::string NamePart(std::string text, std::string_view whenEmpty) {
    if (text.size() > kLongestPart) {
        text.resize(kLongestPart);
    }
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    size_t lead = text.find_first_not_of(" .");
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    return text.empty() ? std::string(whenEmpty) : HostPathFromCp1251(text).bytes();
}

}  // namespace

std::string ReportFolderName(std::string_view resultName) {
    return std::string(resultName) + std::string(kFolderSuffix);
}

HostPath ReportFolderOf(const HostPath& resultFile) {
    return HostPath(ReportFolderName(resultFile.bytes()));
}

bool IsReportFileName(std::string_view name) {
    return name.size() > kReportExtension.size() && name.front() != '.' &&
           name.ends_with(kReportExtension);
}

std::string NewUniquePart() {
    static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::array<unsigned char, 12> bytes{};
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + have, bytes.size() - have, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // No getrandom (a very old kernel): the library's own source.
            std::random_device device;
            for (; have < bytes.size(); ++have) {
                bytes[have] = static_cast<unsigned char>(device());
            }
            break;
        }
        have += static_cast<size_t>(got);
    }
    std::string part;
    for (unsigned char byte : bytes) {
        part += kDigits[byte % kDigits.size()];
    }
    return part;
}

std::string ReportFileName(std::string_view block, std::time_t when, std::string_view unique) {
    const ResultReportLayout& layout = ReportLayout();
    std::string classGroup = NamePart(LineValue(block, 4, layout.classGroup), "без класса");
    std::string surname = NamePart(LineValue(block, 2, layout.surname), "без фамилии");
    std::tm local{};
    char stamp[32] = "0000-00-00 00-00-00";
    if (::localtime_r(&when, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    }
    return classGroup + " " + surname + " " + stamp + " " + std::string(unique) +
           std::string(kReportExtension);
}

std::string TemporaryReportName(std::string_view unique) {
    return ".новый-" + std::string(unique) + ".tmp";
}

}  // namespace radix
