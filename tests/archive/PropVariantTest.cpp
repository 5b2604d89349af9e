// Typed property values with owned library strings.
#include <gtest/gtest.h>

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "archive/SzPropVariant.h"

using namespace sz;

namespace {

// Requires call to throw an SzException whose text is the given context plus the message of sz
// code 17, with that code. A normal return counts as a failure.
template <class F>
void expectWrongType(F &&call, const std::string &message)
{
    try {
        call();
        ADD_FAILURE() << "no exception: " << message;
    } catch (const SzException &e) {
        EXPECT_EQ(std::string(e.what()), message + ": Requested the wrong variant type.");
        EXPECT_EQ(e.code(), szErrorCode(17));
    }
}

} // namespace

TEST(SzPropVariantTest, ConstructorsAndGetters)
{
    const SzPropVariant empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.type(), SzPropVariantType::Empty);

    // true is stored as -1, but getBool accepts any nonzero boolVal, such as the 1 set by hand
    // below.
    const SzPropVariant yes(true);
    EXPECT_EQ(yes.boolVal, -1);
    EXPECT_TRUE(yes.getBool());
    SzPropVariant one;
    one.vt = VT_BOOL;
    one.boolVal = 1;
    EXPECT_TRUE(one.getBool());

    // getUInt64 reads a 32-bit variant, while getUInt32 refuses a 64-bit variant instead of
    // truncating it.
    const SzPropVariant seven(uint32_t(7));
    EXPECT_TRUE(seven.isUInt32());
    EXPECT_EQ(seven.getUInt64(), 7u);
    const SzPropVariant big(uint64_t(1) << 40);
    expectWrongType([&] { big.getUInt32(); }, "SzPropVariant is not a 32-bits unsigned integer");
    EXPECT_EQ(big.getUInt64(), uint64_t(1) << 40);
    expectWrongType([&] { empty.getBool(); }, "SzPropVariant is not a bool");
    expectWrongType([&] { seven.getString(); }, "SzPropVariant is not a string");
    expectWrongType([&] { seven.getFileTime(); }, "SzPropVariant is not a FILETIME");

    const SzPropVariant time(FILETIME{1, 2});
    EXPECT_TRUE(time.isFileTime());
    EXPECT_EQ(time.getFileTime().dwHighDateTime, 2u);
}

TEST(SzPropVariantTest, StringsOwnTheirStorage)
{
    // A null pointer still gives a string variant, one that reads back as empty text.
    const SzPropVariant null(static_cast<const wchar_t *>(nullptr));
    EXPECT_TRUE(null.isString());
    EXPECT_EQ(null.getString(), L"");

    // The length comes from the std::wstring, so the embedded zero and the "b" after it survive.
    const std::wstring withZero(L"a\0b", 3);
    const SzPropVariant embedded(withZero);
    EXPECT_EQ(embedded.getString(), withZero);

    SzPropVariant source(L"路径/名字");
    const SzPropVariant copy(source);
    // The copy holds its own string; the move below takes the pointer and leaves the source's
    // bstrVal null.
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(copy.getString(), L"路径/名字");

    SzPropVariant moved(std::move(source));
    EXPECT_EQ(source.bstrVal, nullptr);
    EXPECT_EQ(moved.getString(), L"路径/名字");

    SzPropVariant target(uint32_t(3));
    target = std::move(moved);
    EXPECT_EQ(target.getString(), L"路径/名字");
    EXPECT_EQ(moved.bstrVal, nullptr);
    // A moved-from variant keeps its VT_BSTR tag while its pointer is null.
    EXPECT_EQ(moved.vt, VT_BSTR);
    // Self-move assignment leaves the value intact.
    target = std::move(target);
    EXPECT_EQ(target.getString(), L"路径/名字");
    target.clear();
    EXPECT_TRUE(target.isEmpty());
}

TEST(SzPropVariantTest, TypeMapping)
{
    SzPropVariant v;
    const std::pair<VARTYPE, SzPropVariantType> table[] = {
        {VT_INT, SzPropVariantType::Int32}, {VT_UINT, SzPropVariantType::UInt32}, {VT_I8, SzPropVariantType::Int64},
        {VT_UI1, SzPropVariantType::UInt8}, {VT_I2, SzPropVariantType::Int16},    {VT_I1, SzPropVariantType::Int8},
    };
    // Only the type tag is set, so type() is checked without any payload behind it.
    for (const auto &[vt, type] : table) {
        v.vt = vt;
        EXPECT_EQ(v.type(), type) << vt;
    }
    v.vt = VT_R8;
    try {
        v.type();
        ADD_FAILURE();
    } catch (const SzException &e) {
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
        EXPECT_EQ(std::string(e.what()).rfind("Property type is not supported", 0), 0u);
    }
    // Leaves v empty before it is destroyed, since its tag was set by hand to types whose payload
    // was never written.
    v.vt = VT_EMPTY;
}
