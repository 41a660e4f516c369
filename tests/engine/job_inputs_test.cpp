// The start point as users type it, in the dialog's fields and on the command
// line: one reading, one range, independent of the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "job_inputs.h"
#include "test_support.h"

namespace {

struct CoordinateCase {
    const char* text;
    CoordinateCheck check;
    // Compared only when check is Valid; the zeros in the other rows are fillers.
    double value;
};

// The limit of 999999.9999 is included on both sides. The whole text must be one number: blanks
// around it are dropped, but a blank inside or a unit after it makes it NotANumber. A comma may
// stand for the decimal point, once and not together with a point. Words such as inf and nan, and
// hex forms, which the C library's strtod would accept, are refused.
const CoordinateCase kCoordinates[] = {
    {"999999.9999", CoordinateCheck::Valid, 999999.9999},
    {"-999999.9999", CoordinateCheck::Valid, -999999.9999},
    {"1000000", CoordinateCheck::OutOfRange, 0},
    {"-1000000", CoordinateCheck::OutOfRange, 0},
    {"999999.99991", CoordinateCheck::OutOfRange, 0},
    {"1e7", CoordinateCheck::OutOfRange, 0},
    {"  12.5\t", CoordinateCheck::Valid, 12.5},
    {"-3,25", CoordinateCheck::Valid, -3.25},
    {"+7", CoordinateCheck::Valid, 7},
    {"1.5e3", CoordinateCheck::Valid, 1500},
    {"1E-2", CoordinateCheck::Valid, 0.01},
    {".5", CoordinateCheck::Valid, 0.5},
    {"5.", CoordinateCheck::Valid, 5},
    {"abc", CoordinateCheck::NotANumber, 0},
    {"12mm", CoordinateCheck::NotANumber, 0},
    {"", CoordinateCheck::NotANumber, 0},
    {"  ", CoordinateCheck::NotANumber, 0},
    {"1.2.3", CoordinateCheck::NotANumber, 0},
    {"1,2.3", CoordinateCheck::NotANumber, 0},
    {"1,2,3", CoordinateCheck::NotANumber, 0},
    {"1 2", CoordinateCheck::NotANumber, 0},
    {"inf", CoordinateCheck::NotANumber, 0},
    {"-inf", CoordinateCheck::NotANumber, 0},
    {"nan", CoordinateCheck::NotANumber, 0},
    {"0x10", CoordinateCheck::NotANumber, 0},
    {"--1", CoordinateCheck::NotANumber, 0},
    {"+-1", CoordinateCheck::NotANumber, 0},
    {"e5", CoordinateCheck::NotANumber, 0},
    {"1e", CoordinateCheck::NotANumber, 0},
    {"десять", CoordinateCheck::NotANumber, 0},
};

TEST(StartPoint, CoordinateForms) {
    for (const CoordinateCase& c : kCoordinates) {
        // A marker that no row expects, to show that a refused text leaves the caller's value
        // untouched.
        double value = 42.0;
        EXPECT_EQ(CheckStartCoordinate(c.text, value), c.check) << "'" << c.text << "'";
        EXPECT_EQ(value, c.check == CoordinateCheck::Valid ? c.value : 42.0) << "'" << c.text << "'";
    }
}

TEST(StartPoint, FieldTextsDoNotDependOnTheLocale) {
    // setlocale returns null when the locale is not installed and then changes nothing, so the
    // checks below still run, in the current locale.
    const bool russian = std::setlocale(LC_ALL, kCommaLocale) != nullptr;
    double value = 0;
    EXPECT_EQ(CheckStartCoordinate("1.25", value), CoordinateCheck::Valid);
    EXPECT_EQ(value, 1.25);
    // Output uses a point under a comma locale too, and no padding zeros: 0 gives "0".
    EXPECT_EQ(FormatStartCoordinate(-1.25), "-1.25");
    EXPECT_EQ(FormatStartCoordinate(999999.9999), "999999.9999");
    EXPECT_EQ(FormatStartCoordinate(0), "0");
    // The locale belongs to the whole process, so it is put back before the skip below can leave
    // the test.
    std::setlocale(LC_ALL, "C");
    if (!russian) GTEST_SKIP() << "the " << kCommaLocale << " locale is not installed";
}

}  // namespace
