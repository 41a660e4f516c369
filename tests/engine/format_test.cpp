// Number texts: "%.4f" and "%i" output, "%f" and "%d" input, in any locale.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "cls_format.h"
#include "number_scan.h"
#include "test_support.h"

namespace {

std::string Fixed4(double v) {
    char buf[kFixed4MaxChars + 1];
    char* end = FormatFixed4(buf, v);
    return std::string(buf, end);
}

std::string Reference(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, r.ptr);
}

TEST(FormatFixed4, WorkedValues) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0000"},
        {-0.0, "-0.0000"},
        {-0.00000000000000003, "-0.0000"},
        {1000000.0, "1000000.0000"},
        {static_cast<double>(12345.6789f), "12345.6787"},
        {static_cast<double>(0.1f), "0.1000"},
        {0.5, "0.5000"},
        {-2.5, "-2.5000"},
        {1229.98046875, "1229.9805"},
        {0.03125, "0.0312"},   // exact tie: to even, as the C library does
        {0.03135, "0.0314"},   // stored a little above the tie: the nearest above
        {0.00005, "0.0001"},   // stored a little above the tie
        {330000.0, "330000.0000"},
        {1e17, "100000000000000000.0000"},
        {-123456789012.3456, "-123456789012.3456"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fixed4(c.value), c.text) << "value " << c.value;
}

// The fast path must agree with the exact conversion everywhere, including values
// that lie close to halfway between two four-decimal results.
TEST(FormatFixed4, AgreesWithExactConversion) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> wide(-1e12, 1e12);
    std::uniform_int_distribution<long long> units(-10000000000LL, 10000000000LL);
    for (int i = 0; i < 200000; ++i) {
        const double a = wide(random);
        ASSERT_EQ(Fixed4(a), Reference(a)) << a;
        // Near ties: k + 0.5 ten-thousandths, nudged by a few ulps.
        double tie = (static_cast<double>(units(random)) + 0.5) / 10000.0;
        for (int step = -2; step <= 2; ++step) {
            double v = tie;
            for (int s = 0; s < std::abs(step); ++s) v = std::nextafter(v, step < 0 ? -INFINITY : INFINITY);
            ASSERT_EQ(Fixed4(v), Reference(v)) << v;
        }
        // Hundredths times a float word, as positions are formed.
        const double position = static_cast<double>(static_cast<float>(units(random) % 10000000)) * 0.01;
        ASSERT_EQ(Fixed4(position), Reference(position)) << position;
    }
}

// Whole parts of every length up to the fast path's limit of 10^8 and beyond it:
// the powers of ten, the values on either side of them, those that round up to
// them (9.99995 → 10.0000), and ties near each, both signs.
TEST(FormatFixed4, EveryWholePartLength) {
    std::mt19937_64 random(20261226);
    for (double power = 1; power <= 1e10; power *= 10) {
        std::uniform_real_distribution<double> within(power / 10, power);
        const double edges[] = {power, power - 0.00005, power - 0.00004, power - 0.00006, power + 0.00005,
                                power - 0.5, power * 0.999999, (power * 10000 - 0.5) / 10000};
        for (double v : edges) {
            for (int step = -3; step <= 3; ++step) {
                double nudged = v;
                for (int s = 0; s < std::abs(step); ++s) nudged = std::nextafter(nudged, step < 0 ? 0.0 : INFINITY);
                ASSERT_EQ(Fixed4(nudged), Reference(nudged)) << nudged;
                ASSERT_EQ(Fixed4(-nudged), Reference(-nudged)) << -nudged;
            }
        }
        for (int i = 0; i < 20000; ++i) {
            const double v = within(random);
            ASSERT_EQ(Fixed4(v), Reference(v)) << v;
            ASSERT_EQ(Fixed4(-v), Reference(-v)) << -v;
        }
    }
}

// The whole part's digits: every value of each four-digit half, next to halves
// that fill the other half's digits in every way that can carry.
TEST(FormatFixed4, WholePartsOfEveryHalf) {
    const long long others[] = {0, 1, 9, 10, 99, 100, 999, 1000, 4999, 5000, 9090, 9999};
    for (long long half = 0; half < 10000; ++half) {
        for (const long long other : others) {
            for (const long long whole : {half * 10000 + other, other * 10000 + half}) {
                const double v = static_cast<double>(whole) + 0.25;
                ASSERT_EQ(Fixed4(v), Reference(v)) << whole;
            }
        }
    }
}

// RoundFixed4 gives the double that reading the printed text gives: what a
// consumer of the records sees is what a reader of the CLS file sees.
TEST(RoundFixed4, IsTheValueOfThePrintedText) {
    auto parsed = [](double v) {
        const std::string text = Fixed4(v);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        return back;
    };
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<long long> units(-10000000000LL, 10000000000LL);
    const double fixed[] = {0.03125, -0.03125, 0.00005, -0.00004, 1e17, -4.6e11, 12345.6787109375, 0.1};
    for (const double v : fixed) EXPECT_EQ(RoundFixed4(v), parsed(v)) << v;
    for (int i = 0; i < 100000; ++i) {
        const double a = wide(random);
        ASSERT_EQ(RoundFixed4(a), parsed(a)) << a;
        const double tie = (static_cast<double>(units(random)) + 0.5) / 10000.0;
        ASSERT_EQ(RoundFixed4(tie), parsed(tie)) << tie;
    }
    // A value that prints as -0.0000 stays negative zero, as the text reads back.
    EXPECT_TRUE(std::signbit(RoundFixed4(-0.00000000000000003)));
    EXPECT_EQ(RoundFixed4(-0.00000000000000003), 0.0);
}

TEST(FormatInt, Values) {
    struct Case {
        int value;
        const char* text;
    } cases[] = {{0, "0"}, {12, "12"}, {-3, "-3"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const Case& c : cases) {
        char buf[16];
        EXPECT_EQ(std::string(buf, FormatInt(buf, c.value)), c.text);
    }
}

TEST(ScanFloat, LongestDecimalPrefix) {
    struct Case {
        const char* text;
        bool converts;
        float value;
    } cases[] = {
        {"1000", true, 1000.0f},
        {"+001000", true, 1000.0f},
        {"-250", true, -250.0f},
        {"1.2.3", true, 1.2f},
        {"1-2", true, 1.0f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"-.25", true, -0.25f},
        {"4712.3", true, 4712.3f},
        {"123456789", true, 123456792.0f},  // single precision
        {"-", false, 0},
        {".", false, 0},
        {"+-5", false, 0},
        {"--", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        float out = 42.0f;
        EXPECT_EQ(ScanFloat(c.text, out), c.converts) << c.text;
        EXPECT_EQ(out, c.converts ? c.value : 42.0f) << c.text;
    }
}

// Correct rounding from the decimal text straight to single precision.
TEST(ScanFloat, RoundsCorrectlyToFloat) {
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        const float f = std::uniform_real_distribution<float>(-1e7f, 1e7f)(random);
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf - 1, f, std::chars_format::fixed);
        *r.ptr = '\0';
        float back = 0;
        ASSERT_TRUE(ScanFloat(buf, back)) << buf;
        ASSERT_EQ(back, f) << buf;
    }
    float out = 0;
    // 16777217 lies halfway between two floats: ties go to even.
    ASSERT_TRUE(ScanFloat("16777217", out));
    EXPECT_EQ(out, 16777216.0f);
    ASSERT_TRUE(ScanFloat("16777217.000001", out));
    EXPECT_EQ(out, 16777218.0f);
}

TEST(ScanInt, SignAndDigits) {
    struct Case {
        const char* text;
        bool converts;
        int value;
    } cases[] = {
        {"1", true, 1},       {"01", true, 1},        {"1.5", true, 1},
        {"+05", true, 5},     {"-3", true, -3},       {"00", true, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", true, 2147483647},              // clamped
        {"99999999999999999999", true, 2147483647},    // clamped
        {"-2147483648", true, -2147483647 - 1},
        {"-9999999999", true, -2147483647 - 1},        // clamped
        {".", false, 0},      {"-", false, 0},        {"+-1", false, 0}, {".5", false, 0},
    };
    for (const Case& c : cases) {
        int out = 42;
        EXPECT_EQ(ScanInt(c.text, out), c.converts) << c.text;
        EXPECT_EQ(out, c.converts ? c.value : 42) << c.text;
    }
}

// setlocale with a comma as decimal point must not change what is read or written.
TEST(NumberTexts, IndependentOfTheCLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, kCommaLocale) == nullptr) {
        GTEST_SKIP() << "locale " << kCommaLocale << " is not installed (scripts/setup.sh generates it)";
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(Fixed4(1234.5), "1234.5000");
    float f = 0;
    EXPECT_TRUE(ScanFloat("12.5", f));
    EXPECT_EQ(f, 12.5f);
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
