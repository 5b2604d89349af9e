// Error categories, exception texts and the conversion back to COM results.
#include <gtest/gtest.h>

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"

using namespace sz;

// Each category has a fixed name, and values without a text fall back to a generic message. The sz
// and operation categories end it with a period and the HRESULT category does not, so exact text
// checks must use the right category.
TEST(SzErrorTest, CategoryNamesAndMessages)
{
    EXPECT_STREQ(szCategory().name(), "sz");
    EXPECT_STREQ(hresultCategory().name(), "HRESULT");
    EXPECT_STREQ(operationCategory().name(), "operation");
    // Zero, a larger value and a negative value all take the fallback; streaming the value names
    // the failing row.
    for (int value : {0, 22, -1})
        EXPECT_EQ(szErrorCode(value).message(), "Unknown error.") << value;
    // The operation table has holes: 10 and 17 give the fallback although 2, 3 and 20 have texts.
    for (int value : {0, 10, 17, 22})
        EXPECT_EQ(operationErrorCode(value).message(), "Unknown error.") << value;
    EXPECT_EQ(szErrorCode(17).message(), "Requested the wrong variant type.");
    EXPECT_EQ(operationErrorCode(3).message(), "CRC failed");
    EXPECT_EQ(operationErrorCode(2).message(), "Data error.");
    EXPECT_EQ(operationErrorCode(20).message(), "Wrong password?");
    EXPECT_EQ(hresultErrorCode(0x12345678).message(), "Unknown error");
    EXPECT_EQ(hresultErrorCode(E_ABORT).message(), "Operation aborted");
}

TEST(SzErrorTest, PortableConditions)
{
    // Equivalence with std::errc lets callers test portable conditions without knowing the
    // category; sz code 1 has no such match with invalid_argument.
    EXPECT_EQ(szErrorCode(13), std::errc::no_such_file_or_directory);
    EXPECT_EQ(szErrorCode(20), std::errc::operation_not_permitted);
    EXPECT_EQ(szErrorCode(18), std::errc::not_supported);
    EXPECT_NE(szErrorCode(1), std::errc::invalid_argument);
    EXPECT_EQ(operationErrorCode(2), std::errc::io_error);
    EXPECT_EQ(operationErrorCode(1), std::errc::function_not_supported);
    EXPECT_EQ(operationErrorCode(21), std::errc::operation_not_permitted);
    EXPECT_EQ(hresultErrorCode(E_ABORT), std::errc::operation_canceled);
    EXPECT_EQ(hresultErrorCode(E_OUTOFMEMORY), std::errc::not_enough_memory);
    // An HRESULT built by OR-ing an errno into 0x80070000 compares equal to that errno's portable
    // condition, here ENOSPC.
    EXPECT_EQ(hresultErrorCode(static_cast<HRESULT>(0x80070000U | ENOSPC)), std::errc::no_space_on_device);
}

// what() is the context, then ": ", then the code's message; a single path becomes one FileError
// carrying the same code as the exception.
TEST(SzErrorTest, ExceptionTextAndFiles)
{
    const SzException plain("Invalid path", std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(std::string(plain.what()), "Invalid path: " + std::generic_category().message(ENOENT));
    EXPECT_TRUE(plain.fileErrors().empty());

    const SzException open("Could not open the archive", operationErrorCode(20), std::wstring(L"a.zip"));
    EXPECT_EQ(std::string(open.what()), "Could not open the archive: Wrong password?");
    ASSERT_EQ(open.fileErrors().size(), 1u);
    EXPECT_EQ(open.fileErrors()[0].path, L"a.zip");
    EXPECT_EQ(open.fileErrors()[0].code, operationErrorCode(20));

    std::vector<FileError> files{{L"x", szErrorCode(1)}, {L"y", szErrorCode(2)}};
    const SzException many("Error while compressing files", hresultErrorCode(E_FAIL), std::move(files));
    // The vector overload takes its argument by rvalue, and the test expects the caller's vector
    // to be left empty.
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(many.fileErrors().size(), 2u);
}

// System-category codes keep their errno in the low bits and zero stays 0, while generic
// conditions go through a fixed table. So EACCES from the system and permission_denied from the
// generic category give different results.
TEST(SzErrorTest, ToHresult)
{
    const struct
    {
        std::error_code code;
        uint32_t expected;
    } cases[] = {
        {hresultErrorCode(E_ABORT), 0x80004004},
        {std::error_code(0, std::system_category()), 0},
        {std::error_code(EACCES, std::system_category()), 0x80070000U | EACCES},
        {szErrorCode(13), 0x80070003},
        {szErrorCode(1), 0x80004005},
        {szErrorCode(18), 0x80004002},
        {szErrorCode(3), 0x80070057},
        {operationErrorCode(2), 0x80004005},
        {std::make_error_code(std::errc::file_exists), 0x80070050},
        {std::make_error_code(std::errc::no_space_on_device), 0x80070070},
        {std::make_error_code(std::errc::permission_denied), 0x80070005},
    };
    // The context "m" plays no part in the result; the category name and value in the failure
    // output identify the row.
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(SzException("m", c.code).toHresult()), c.expected)
            << c.code.category().name() << " " << c.code.value();
}
