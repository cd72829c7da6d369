/*
 * Works a task out as a pupil would on paper: a list of explained steps and, for sums, differences
 * and products, a column layout. SolveTask parses the operands into digits held lowest place
 * first, then hands them to one method per task family, which adds its steps and column to a
 * shared Writer. The two conversions go through 64-bit numbers, while the column methods stay on
 * digit vectors. A task that cannot be worked out gives an empty solution, and
 * HandwrittenLineCount derives the room needed on paper from the finished one.
 */
#include "core/work/worked_solution.h"

#include <algorithm>
#include <cstdint>

#include "core/text/cp1251.h"

namespace radix {
namespace {

// Digits of a number, least significant first, as the column methods take them.
using Digits = std::vector<int>;

// Marks written in the column layouts, in Windows-1251: the middle dot of a product and of a
// borrowed unit, and the ellipsis of left-out rows.
constexpr char kDot = '\xB7';
constexpr char kEllipsis = '\x85';

int DigitValue(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// Longer texts could not come from the generator and would overflow the conversions.
constexpr size_t kLongestOperand = 32;

// Walks the text from its end, so "110" becomes {0, 1, 1} and the index of a digit is its place.
// Zeros in front are kept. On false `digits` may hold a part of the number and must not be used.
bool ParseDigits(const std::string& text, int base, Digits& digits) {
    digits.clear();
    if (text.empty() || text.size() > kLongestOperand) {
        return false;
    }
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int digit = DigitValue(*it);
        if (digit < 0 || digit >= base) {
            return false;
        }
        digits.push_back(digit);
    }
    return true;
}

// The conversions compute in 64 bits; no generated task comes near that.
bool FitsIn62Bits(const Digits& digits, int base) {
    // Base 10 is counted as 4 bits a digit, more than it needs, so decimal and hexadecimal numbers
    // may have 15 digits and octal ones 20. Within this limit neither the powers nor the sums of
    // the conversions overflow.
    const size_t bitsPerDigit = base == 2 ? 1 : base == 8 ? 3 : 4;
    return digits.size() * bitsPerDigit <= 62;
}

// The digits most significant first, without the zeros in front; "0" for zero.
std::string Written(const Digits& digits) {
    std::string text;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Zeros are skipped only while nothing has been written yet: {0, 1, 0} gives "10", keeping
        // the zero in the lowest place.
        if (!text.empty() || *it != 0) {
            text.push_back(DigitChar(*it));
        }
    }
    return text.empty() ? "0" : text;
}

std::string Str(std::int64_t value) {
    return std::to_string(value);
}

// A number with its base after it, as the steps write it: 1011(2).
std::string InBase(const std::string& number, int base) {
    return number + "(" + Str(base) + ")";
}

// A digit as it stands in a number, its value named when it is a letter: "B (11)".
std::string DigitNamed(int digit) {
    std::string text(1, DigitChar(digit));
    return digit < 10 ? text : text + " (" + Str(digit) + ")";
}

// A value that becomes one digit, its letter named when it has one: "11 (B)".
std::string ValueNamed(int value) {
    return value < 10 ? Str(value) : Str(value) + " (" + std::string(1, DigitChar(value)) + ")";
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        // The separator depends on the text gathered so far, so an empty first part would get none
        // after it.
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// "разряд", "разряда" or "разрядов", as the number before it asks.
std::string Places(std::int64_t count) {
    // The last two digits are tested first because 11 to 14 take the plural form although they end
    // in 1 to 4: 12 gives "разрядов", but 22 gives "разряда".
    const std::int64_t lastTwo = count % 100;
    const std::int64_t last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14) {
        return Str(count) + " разрядов";
    }
    if (last == 1) {
        return Str(count) + " разряд";
    }
    if (last >= 2 && last <= 4) {
        return Str(count) + " разряда";
    }
    return Str(count) + " разрядов";
}

// Collects the steps, written here in UTF-8, as the core's Windows-1251 texts.
class Writer {
public:
    // Only the step text is converted; `result` is stored as it comes, so callers pass a bare
    // number in digits and letters.
    void Step(const std::string& utf8, const std::string& result = {}) {
        solution_.steps.push_back({Utf8ToCp1251(utf8), result});
    }
    // Column lines are built from digits, signs and the marks above, already single-byte.
    void Column(std::vector<std::string> lines) { solution_.column = std::move(lines); }
    // Moves the solution out, so this is the last call made on a Writer.
    WorkedSolution Take() { return std::move(solution_); }

private:
    WorkedSolution solution_;
};

// A line of a column: `text` ending `shift` places from the right of a column `width` wide,
// with `sign` in the leftmost place.
std::string ColumnLine(const std::string& text, size_t width, size_t shift = 0, char sign = ' ') {
    // The text and its shift must fit in `width`, with one place more for the sign, since the text
    // is laid over the line after the sign. For "101", width 6, shift 1 and '+', the text ends
    // before index 5 and starts at 2: "+ 101 ".
    std::string line(width, ' ');
    line[0] = sign;
    const size_t end = width - shift;
    line.replace(end - text.size(), text.size(), text);
    return line;
}

// A line of marks above the columns whose places are set.
std::string MarkLine(const std::vector<bool>& marked, size_t width, char mark) {
    std::string line(width, ' ');
    for (size_t place = 0; place < marked.size(); ++place) {
        if (marked[place]) {
            // Place 0 is the rightmost character, so the marks stand over the same places as the
            // digits ColumnLine sets with no shift.
            line[width - 1 - place] = mark;
        }
    }
    // Trailing blanks are cut; on a line without marks npos + 1 wraps to 0 and the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The column of a sum or a difference: the marks above, if any, the two numbers, the rule and
// the answer.
std::vector<std::string> TwoNumberColumn(const std::string& a, const std::string& b, char sign,
                                         const std::string& answer, size_t width,
                                         const std::vector<bool>& marked, char mark) {
    std::vector<std::string> column;
    // Without a mark there is no mark line at all, so the two numbers do not stand at a fixed
    // index in the column. Code that reads the column has to look for the rule instead.
    if (std::find(marked.begin(), marked.end(), true) != marked.end()) {
        column.push_back(MarkLine(marked, width, mark));
    }
    column.push_back(ColumnLine(a, width));
    column.push_back(ColumnLine(b, width, 0, sign));
    column.push_back(std::string(width, '-'));
    column.push_back(ColumnLine(answer, width));
    return column;
}

// Shows the same sum in narrowing forms: with powers, with the powers worked out, with the
// products worked out, and as one number. For 101(2) these are 1·2^2 + 0·2^1 + 1·2^0, then 1·4 +
// 0·2 + 1·1, then 4 + 1, then 5.
void ToDecimal(const Digits& digits, int base, const std::string& shown, Writer& out) {
    out.Step("Каждую цифру умножаем на " + Str(base) +
             " в степени номера её разряда (справа налево, с нуля) и складываем:");
    std::vector<std::string> powers;
    std::vector<std::string> products;
    std::vector<std::string> terms;
    std::vector<std::string> letters;
    std::int64_t sum = 0;
    // Counts down from the highest place; the test comes before the decrement, so the unsigned
    // index stops after place 0.
    for (size_t place = digits.size(); place-- > 0;) {
        std::int64_t power = 1;
        for (size_t i = 0; i < place; ++i) {
            power *= base;
        }
        const int digit = digits[place];
        powers.push_back(std::string(1, DigitChar(digit)) + "·" + Str(base) + "^" + Str(place));
        products.push_back(Str(digit) + "·" + Str(power));
        // Zero products are left out of the last sum only; the lines before it still show each
        // digit.
        if (digit != 0) {
            terms.push_back(Str(digit * power));
        }
        sum += digit * power;
    }
    out.Step(InBase(shown, base) + " = " + Joined(powers, " + "));
    // Going by value rather than by place names each letter once, however often it occurs. For
    // bases up to 10 the loop does not run.
    for (int value = 10; value < base; ++value) {
        if (std::find(digits.begin(), digits.end(), value) != digits.end()) {
            letters.push_back(std::string(1, DigitChar(value)) + " = " + Str(value));
        }
    }
    if (!letters.empty()) {
        out.Step("Цифры-буквы: " + Joined(letters, ", "));
    }
    out.Step("= " + Joined(products, " + "));
    // A number of zeros only leaves no terms, and the line then shows 0.
    out.Step("= " + (terms.empty() ? std::string("0") : Joined(terms, " + ")));
    out.Step("= " + InBase(Str(sum), 10), Str(sum));
}

// Repeated division yields the lowest digit first, which is the order of Digits, so Written can
// turn the remainders round. For 11 in base 2 the remainders are 1, 1, 0, 1 and the answer is
// 1011.
void FromDecimal(std::int64_t number, int base, Writer& out) {
    out.Step("Делим " + Str(number) + " на " + Str(base) +
             " с остатком, затем каждое частное снова на " + Str(base) +
             ", пока частное не станет равным 0:");
    Digits remainders;
    // The test stands at the end so that the number 0 still gets one division and the answer "0".
    do {
        const std::int64_t quotient = number / base;
        const int remainder = static_cast<int>(number % base);
        out.Step(Str(number) + " : " + Str(base) + " = " + Str(quotient) + ", остаток " +
                 ValueNamed(remainder));
        remainders.push_back(remainder);
        number = quotient;
    } while (number > 0);
    const std::string answer = Written(remainders);
    out.Step("Записываем остатки от последнего к первому: " + InBase(answer, base), answer);
}

// A number in a column addition and the places it stands shifted to the left.
struct Addend {
    Digits digits;
    size_t shift = 0;
};

// Adds in a column, from the lowest place up, one step a place, as an addition is written at
// school. Gives the digits of the sum; `carries` holds the carry into each place.
Digits AddInColumn(const std::vector<Addend>& addends, int base, Writer& out,
                   std::vector<int>& carries) {
    // The highest place reached by an addend, its shift included, decides how many places have
    // digits to add.
    size_t places = 0;
    for (const Addend& addend : addends) {
        places = std::max(places, addend.shift + addend.digits.size());
    }
    Digits sum;
    // One entry more than the places, because the top place may carry too; entry 0 stays 0.
    carries.assign(places + 1, 0);
    int carry = 0;
    for (size_t place = 0; place < places || carry > 0; ++place) {
        // Past the top place a carry that is a single digit is simply written down. A larger one
        // goes through the loop again: in base 2 a carry of 2 writes 0 and carries 1, which then
        // becomes the new top digit.
        if (place >= places && carry < base) {
            out.Step("Перенос " + Str(carry) + " записываем в новый старший разряд " + Str(place) +
                     ".");
            sum.push_back(carry);
            break;
        }
        std::vector<std::string> terms;
        int total = carry;
        for (const Addend& addend : addends) {
            // The shift is compared first, since the unsigned subtraction would wrap for a place
            // to the right of the addend.
            if (place >= addend.shift && place - addend.shift < addend.digits.size()) {
                const int digit = addend.digits[place - addend.shift];
                terms.push_back(DigitNamed(digit));
                total += digit;
            }
        }
        if (carry > 0) {
            terms.push_back("перенос " + Str(carry));
        }
        std::string text = "разряд " + Str(place) + ": ";
        // Shifted rows can leave a gap: for 1 · 1001 in base 2 the rows stand in places 0 and 3,
        // so places 1 and 2 hold nothing.
        if (terms.empty()) {
            text += "цифр нет, пишем 0";
        } else if (terms.size() == 1 && carry == 0) {
            text += "сносим " + std::string(1, DigitChar(total));
        } else if (total < base) {
            text += Joined(terms, " + ") + " = " + Str(total) + ", пишем " + DigitChar(total);
        } else {
            const int carried = total / base;
            const int written = total % base;
            // The total is split into what is carried and what is written: 27 in base 16 reads 16
            // + 11, writes B and carries 1. A factor is shown only when the carry is above 1, as
            // in 5 = 2·2 + 1 for base 2.
            text += Joined(terms, " + ") + " = " + Str(total) + " = " +
                    (carried == 1 ? Str(base) : Str(carried) + "·" + Str(base)) + " + " +
                    Str(written) + ", пишем " + DigitChar(written) + ", переносим " + Str(carried);
        }
        out.Step(text);
        sum.push_back(total % base);
        carry = total / base;
        // Needed once the loop runs past the top place with a carry of several digits.
        if (place + 1 >= carries.size()) {
            carries.resize(place + 2, 0);
        }
        carries[place + 1] = carry;
    }
    return sum;
}

void Sum(const Digits& first, const Digits& second, int base, Writer& out) {
    out.Step("Складываем столбиком, начиная с младшего (правого) разряда:");
    std::vector<int> carries;
    const Digits sum = AddInColumn({{first, 0}, {second, 0}}, base, out, carries);
    // Two digits and a carry total at most 2 * base - 1, so a carry is never more than 1 and the
    // mark '1' is exact. A carry into a place also means the answer reaches that place, so each
    // mark falls inside the width.
    std::vector<bool> carried;
    for (int carry : carries) {
        carried.push_back(carry > 0);
    }
    const std::string answer = Written(sum);
    const std::string a = Written(first);
    const std::string b = Written(second);
    const size_t width = std::max({a.size(), b.size(), answer.size()}) + 1;
    out.Column(TwoNumberColumn(a, b, '+', answer, width, carried, '1'));
    out.Step("Сумма: " + InBase(answer, base), answer);
}

// False when the second number is the larger, which no generated task has.
bool Difference(const Digits& first, const Digits& second, int base, Writer& out) {
    // Lengths are compared without zeros in front, so a longer second number is surely larger.
    // Past this check the loop over the places of `first` meets each nonzero digit of `second`; an
    // equally long but larger one shows up only as a borrow left at the end.
    const std::string a = Written(first);
    const std::string b = Written(second);
    if (b.size() > a.size()) {
        return false;
    }
    out.Step("Вычитаем столбиком, начиная с младшего (правого) разряда:");
    Digits difference;
    // One place more than the number, because the top place may still try to borrow before the
    // result is rejected.
    std::vector<bool> lent(first.size() + 1, false);
    int borrow = 0;
    for (size_t place = 0; place < first.size(); ++place) {
        const int digit = first[place];
        const bool hasSecond = place < second.size();
        const int subtrahend = hasSecond ? second[place] : 0;
        int value = digit - subtrahend - borrow;
        std::string text = "разряд " + Str(place) + ": ";
        // A digit is brought down unchanged only if nothing is taken from it, neither a second
        // digit nor a borrowed unit.
        if (!hasSecond && borrow == 0) {
            text += "сносим " + std::string(1, DigitChar(digit));
        } else {
            // Two wordings grow side by side: `expression` names letter digits with their values,
            // `decimal` holds plain values for the line where the base is added.
            std::string expression = DigitNamed(digit);
            std::string decimal = Str(digit);
            if (hasSecond) {
                expression += " - " + DigitNamed(subtrahend);
                decimal += " - " + Str(subtrahend);
            }
            if (borrow > 0) {
                expression += " - 1 (заём)";
                decimal += " - 1";
            }
            // Remembered because `borrow` is cleared here for the next place while the wording
            // below still depends on the old one.
            const bool lentBefore = borrow > 0;
            borrow = 0;
            if (value < 0) {
                // What cannot be taken away: the digit below, and the unit lent with it.
                const std::string taken =
                    lentBefore ? (hasSecond ? Str(subtrahend + 1) : "1") : DigitNamed(subtrahend);
                // With an earlier borrow the digit and that unit are taken away together. In base
                // 8, digit 2 minus 5 with a borrow says that 6 cannot be taken from 2, then 8 + 2
                // - 5 - 1 = 4.
                text += (lentBefore ? expression + ": " : "") + "из " + DigitNamed(digit) +
                        " нельзя вычесть " + taken +
                        ", занимаем единицу старшего разряда: " + Str(base) + " + " + decimal +
                        " = " + Str(value + base);
                // One borrowed unit is enough: the lowest value possible is -base, which becomes
                // 0.
                value += base;
                borrow = 1;
                // The mark goes above the place that gives the unit, not the one that receives it.
                lent[place + 1] = true;
            } else {
                text += expression + " = " + Str(value);
            }
            text += ", пишем " + std::string(1, DigitChar(value));
        }
        out.Step(text);
        difference.push_back(value);
    }
    // The top place had nothing to borrow from, so the second number is larger; SolveTask then
    // drops the steps already collected.
    if (borrow > 0) {
        return false;
    }
    const std::string answer = Written(difference);
    if (answer.size() < difference.size()) {
        out.Step("Нули в старших разрядах отбрасываем.");
    }
    // Neither the second number nor the answer is longer than the first, so its length plus the
    // sign place is enough.
    const size_t width = a.size() + 1;
    out.Column(TwoNumberColumn(a, b, '-', answer, width, lent, kDot));
    out.Step("Разность: " + InBase(answer, base), answer);
    return true;
}

// The product of `number` and one digit, lowest place first. The carry stays below the base, so
// one more digit at most is added: F · F is 225 = 14·16 + 1, giving {1, 14}.
Digits TimesDigit(const Digits& number, int digit, int base) {
    Digits product;
    int carry = 0;
    for (int place : number) {
        const int value = place * digit + carry;
        product.push_back(value % base);
        carry = value / base;
    }
    if (carry > 0) {
        product.push_back(carry);
    }
    return product;
}

// The partial products of a multiplication worked out in their own column addition; more
// are only summed.
constexpr size_t kMostPartialProductsAddedStepByStep = 3;

void Product(const Digits& first, const Digits& second, int base, Writer& out) {
    const std::string a = Written(first);
    const std::string b = Written(second);
    out.Step("Умножаем " + a + " на каждую цифру числа " + b +
             ", начиная с младшей; каждое следующее произведение сдвигаем на разряд влево:");

    // A digit 0 of a longer factor gives no row: the next row moves one more place left, as
    // it is written at school. A factor 0 alone gives its row, the answer.
    std::vector<Addend> rows;
    for (size_t place = 0; place < second.size(); ++place) {
        if (second[place] != 0 || second.size() == 1) {
            rows.push_back({TimesDigit(first, second[place], base), place});
        }
    }
    // The cut limits only what is written out; the answer is still computed from all rows.
    const bool cut = rows.size() > static_cast<size_t>(kMostPartialProductsWritten);
    const size_t written = cut ? static_cast<size_t>(kPartialProductsWhenCut) : rows.size();
    const size_t lastPlaceWritten = rows[written - 1].shift;
    std::vector<std::string> partials;
    // `place` walks the digits of the second factor, `row` only the rows that exist. For the
    // factor 101 place 0 writes row 0, place 1 notes the zero, and place 2 writes row 1.
    for (size_t place = 0, row = 0; place <= lastPlaceWritten; ++place) {
        if (rows[row].shift != place) {
            out.Step("разряд " + Str(place) +
                     ", цифра 0: строку не пишем, следующее произведение сдвигаем ещё на разряд");
            continue;
        }
        partials.push_back(Written(rows[row].digits));
        std::string text = "разряд " + Str(place) + ", цифра " + DigitNamed(second[place]) + ": " +
                           a + " · " + DigitChar(second[place]) + " = " + partials.back();
        out.Step(place == 0 ? text : text + ", сдвиг на " + Places(place));
        ++row;
    }
    if (cut) {
        out.Step("Остальные частичные произведения (ещё " + Str(rows.size() - written) +
                 ") находятся так же.");
    }

    std::string answer;
    if (rows.size() == 1) {
        answer = Written(TimesDigit(first, second.back(), base));
        // With one row nothing is added; the places it was shifted over become zeros, so 11 · 100
        // in base 2 gives 1100.
        answer += std::string(rows.front().shift, '0');
        // A first factor of 0 would otherwise end as a string of zeros, such as "000" for 0 · 100.
        if (answer.size() > 1 && answer.front() == '0') {
            answer = "0";
        }
        if (rows.front().shift > 0) {
            out.Step("Частичное произведение одно: в сдвинутых разрядах справа пишем нули.");
        }
    } else if (rows.size() <= kMostPartialProductsAddedStepByStep) {
        out.Step(
            "Складываем частичные произведения столбиком, начиная с младшего (правого) "
            "разряда:");
        std::vector<int> carries;
        const Digits sum = AddInColumn(rows, base, out, carries);
        answer = Written(sum);
        // Happens when the first factor is 0: 0 · 11 adds two shifted zeros to "00".
        if (answer.size() < sum.size()) {
            out.Step("Нули в старших разрядах отбрасываем.");
        }
    } else {
        // The sum of the shifted partial products, column by column, as on paper.
        std::vector<std::int64_t> columnSums;
        // Digits are first gathered by place without carrying; the carries are settled in one pass
        // below. No steps are written for this.
        for (const Addend& row : rows) {
            columnSums.resize(std::max(columnSums.size(), row.shift + row.digits.size()), 0);
            for (size_t place = 0; place < row.digits.size(); ++place) {
                columnSums[row.shift + place] += row.digits[place];
            }
        }
        Digits product;
        std::int64_t carry = 0;
        // Runs on until the carry is used up, since the sum of many rows can carry more than one
        // digit past the top place.
        for (size_t place = 0; place < columnSums.size() || carry > 0; ++place) {
            const std::int64_t total = carry + (place < columnSums.size() ? columnSums[place] : 0);
            product.push_back(static_cast<int>(total % base));
            carry = total / base;
        }
        answer = Written(product);
    }

    size_t width = std::max({a.size(), b.size(), answer.size()});
    // A shifted row takes its own length plus its shift. Rows left out by the cut do not count
    // here.
    for (size_t row = 0; row < written; ++row) {
        width = std::max(width, partials[row].size() + rows[row].shift);
    }
    ++width;
    std::vector<std::string> column{ColumnLine(a, width), ColumnLine(b, width, 0, kDot),
                                    std::string(width, '-')};
    // A single row would only repeat the answer, so the column then has one rule with the answer
    // right under it.
    if (rows.size() > 1) {
        for (size_t row = 0; row < written; ++row) {
            column.push_back(
                ColumnLine(partials[row], width, rows[row].shift, row == 1 ? '+' : ' '));
        }
        if (cut) {
            // The ellipsis stands where the lowest digit of the first left-out row would be.
            column.push_back(ColumnLine(std::string(1, kEllipsis), width, rows[written].shift));
        }
        column.push_back(std::string(width, '-'));
    }
    column.push_back(ColumnLine(answer, width));
    out.Column(std::move(column));
    // With more rows than are added step by step, the sentence names the addition that was not
    // shown before giving its result.
    out.Step(rows.size() > kMostPartialProductsAddedStepByStep
                 ? "Складываем частичные произведения столбиком: " + InBase(answer, base)
                 : "Произведение: " + InBase(answer, base),
             answer);
}

}  // namespace

WorkedSolution SolveTask(const Task& task) {
    const int base = BaseOf(task.kind);
    const TaskFamily family = FamilyOf(task.kind);
    Writer out;
    Digits first;
    Digits second;
    // For a conversion from decimal, `base` is the target, so the operand itself is read in base
    // 10. Both operands are parsed before a step is written.
    if (!ParseDigits(task.firstOperand, family == TaskFamily::FromDecimal ? 10 : base, first)) {
        return {};
    }
    if (task.hasSecondOperand && !ParseDigits(task.secondOperand, base, second)) {
        return {};
    }
    switch (family) {
        case TaskFamily::ToDecimal:
            // Only the two conversions need this check; the column methods work digit by digit and
            // never hold a whole number in 64 bits.
            if (!FitsIn62Bits(first, base)) {
                return {};
            }
            ToDecimal(first, base, task.firstOperand, out);
            break;
        case TaskFamily::FromDecimal: {
            if (!FitsIn62Bits(first, 10)) {
                return {};
            }
            std::int64_t number = 0;
            // Rebuilds the value from the highest digit down, hence the reverse walk.
            for (auto it = first.rbegin(); it != first.rend(); ++it) {
                number = number * 10 + *it;
            }
            FromDecimal(number, base, out);
            break;
        }
        case TaskFamily::Sum:
            Sum(first, second, base, out);
            break;
        case TaskFamily::Difference:
            if (!Difference(first, second, base, out)) {
                return {};
            }
            break;
        case TaskFamily::Product:
            Product(first, second, base, out);
            break;
    }
    return out.Take();
}

// Solves the task and counts the lines a pupil would write below it, at least 1 even if it cannot
// be solved. Converting 11 to base 2 has six steps, of which the four divisions count.
int HandwrittenLineCount(const Task& task) {
    const WorkedSolution solution = SolveTask(task);
    std::size_t lines = 0;
    if (solution.column.empty()) {
        // The first step says the method and the last one the answer; neither is written out.
        lines = solution.steps.size() > 2 ? solution.steps.size() - 2 : 1;
    } else {
        // The first line made of dashes only ends the printed operands; what follows is the
        // pupil's. A sum leaves 1 line, the answer, while a product with two rows leaves 4: the
        // rows, the second rule and the answer.
        const auto rule =
            std::find_if(solution.column.begin(), solution.column.end(), [](const std::string& l) {
                return !l.empty() && l.find_first_not_of('-') == std::string::npos;
            });
        lines = rule == solution.column.end()
                    ? 1
                    : static_cast<std::size_t>(solution.column.end() - rule - 1);
    }
    return static_cast<int>(std::max<std::size_t>(lines, 1));
}

}  // namespace radix
