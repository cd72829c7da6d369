#pragma once

#include <string>

namespace radix {

/// The student's data as typed (Windows-1251), of any length, untrimmed.
struct StudentInfo {
    std::string surname;
    std::string firstName;
    std::string classGroup;

    friend bool operator==(const StudentInfo&, const StudentInfo&) = default;
};

}  // namespace radix
