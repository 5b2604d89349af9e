/*
 * Defines three std::error_category singletons and the functions that pair a value with one of
 * them. Each category turns a value into a message and into a standard std::errc condition. That
 * lets callers compare the binding's codes, the library's HRESULTs and per-item results against
 * standard conditions. Values without a mapping stay conditions of their own category.
 * lastErrorCode instead reads errno into the system category.
 */
#include "archive/SzErrorCategory.h"

#include <cerrno>
#include <string>

namespace sz {

namespace {

// Holds messages and standard conditions for the SzError values. name() is what an error_code
// reports as its category name.
class SzCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "sz"; }

    std::string message(int value) const override
    {
        switch (value) {
        case kUnspecifiedError: return "Unspecified error.";
        case kNoItemFilter: return "No item filter specified.";
        case kFeatureNotSupported: return "Feature not supported by the archive format.";
        case kNoIndices: return "No indices specified.";
        case kInvalidArchivePath: return "Invalid archive path.";
        case kInvalidOutputBufferSize: return "Invalid output buffer size.";
        case kInvalidCompressionMethod: return "Invalid compression method for the chosen archive format.";
        case kInvalidDictionarySize: return "Invalid dictionary size for the chosen compression method.";
        case kInvalidIndex: return "Invalid index.";
        case kInvalidWordSize: return "Invalid word size for the chosen compression method.";
        case kItemIsAFolder: return "The item is a folder.";
        case kItemMarkedAsDeleted: return "The item is marked as deleted.";
        case kItemNotFound: return "No matching item was found in the archive.";
        case kNoKnownSignature: return "No known signature found.";
        case kNonEmptyOutputBuffer: return "The output buffer is not empty.";
        case kNullOutputBuffer: return "Null output buffer.";
        case kWrongVariantType: return "Requested the wrong variant type.";
        case kUnsupportedOperation: return "Unsupported operation.";
        case kUnsupportedVariantType: return "Unsupported variant type.";
        case kWrongUpdateMode: return "Wrong update mode.";
        case kInvalidZipPassword:
            return "7-Zip only supports printable ASCII characters for passwords when creating Zip archives.";
        default: return "Unknown error.";
        }
    }

    // Bad arguments map to invalid_argument, refused states to operation_not_permitted, a missing
    // item to no_such_file_or_directory, and variant or operation gaps to not_supported.
    // kUnspecifiedError and kNoKnownSignature have no case, so they fall to the default below.
    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (value) {
        case kNoItemFilter:
        case kFeatureNotSupported:
        case kNoIndices:
        case kInvalidArchivePath:
        case kInvalidOutputBufferSize:
        case kInvalidCompressionMethod:
        case kInvalidDictionarySize:
        case kInvalidIndex:
        case kInvalidWordSize:
        case kItemIsAFolder:
        case kNonEmptyOutputBuffer:
        case kNullOutputBuffer:
        case kInvalidZipPassword:
            return std::errc::invalid_argument;
        case kItemMarkedAsDeleted:
        case kWrongUpdateMode:
            return std::errc::operation_not_permitted;
        case kItemNotFound:
            return std::errc::no_such_file_or_directory;
        case kWrongVariantType:
        case kUnsupportedOperation:
        case kUnsupportedVariantType:
            return std::errc::not_supported;
        default:
            // An unmapped value becomes a condition in this category, equal only to the same value
            // here.
            return std::error_condition(value, *this);
        }
    }
};

// Values 10 to 17 appear in neither switch, so they read as "Unknown error." and stay conditions
// of this category.
class OperationCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "operation"; }

    std::string message(int value) const override
    {
        switch (value) {
        case kUnsupportedMethod: return "Unsupported method.";
        case kDataError: return "Data error.";
        case kCrcError: return "CRC failed";
        case kUnavailable: return "Unavailable data.";
        case kUnexpectedEnd: return "Reached an unexpected end of data.";
        case kDataAfterEnd: return "There are some data after the end of the payload data.";
        case kIsNotArc: return "Invalid archive.";
        case kHeadersError: return "Headers error.";
        case kWrongPassword: return "Wrong password.";
        case kDataErrorEncrypted: return "Data error in encrypted file (wrong password?).";
        case kCrcErrorEncrypted: return "CRC error in encrypted file (wrong password?).";
        case kWrongPasswordGuess: return "Wrong password?";
        case kPasswordRequired: return "A password is required but none was provided.";
        default: return "Unknown error.";
        }
    }

    // Damaged or unreadable data maps to io_error and each password result to
    // operation_not_permitted, so a caller can tell the two groups apart by condition alone.
    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (value) {
        case kUnsupportedMethod:
            return std::errc::function_not_supported;
        case kDataError:
        case kCrcError:
        case kUnavailable:
        case kUnexpectedEnd:
        case kDataAfterEnd:
        case kIsNotArc:
        case kHeadersError:
            return std::errc::io_error;
        case kWrongPassword:
        case kDataErrorEncrypted:
        case kCrcErrorEncrypted:
        case kWrongPasswordGuess:
        case kPasswordRequired:
            return std::errc::operation_not_permitted;
        default:
            return std::error_condition(value, *this);
        }
    }
};

// The texts the system message table gives for the results the library and the binding use
// (line breaks dropped, last character removed, as the binding has always shown them).
const char *hresultText(uint32_t value)
{
    switch (value) {
    case 0x00000000: return "The operation completed successfully.";
    case 0x00000001: return "Incorrect function.";
    case 0x8000000A: return "The data necessary to complete this operation is not yet available.";
    case 0x80004001: return "Not implemented";
    case 0x80004002: return "No such interface supported";
    case 0x80004003: return "Invalid pointer";
    case 0x80004004: return "Operation aborted";
    case 0x80004005: return "Unspecified error";
    case 0x80030001: return "Unable to perform requested operation.";
    case 0x80070002: return "The system cannot find the file specified.";
    case 0x80070003: return "The system cannot find the path specified.";
    case 0x80070005: return "Access is denied.";
    case 0x80070006: return "The handle is invalid.";
    case 0x8007000E: return "Not enough memory resources are available to complete this operation.";
    case 0x80070019: return "The drive cannot locate a specific area or track on the disk.";
    case 0x8007001D: return "The system cannot write to the specified device.";
    case 0x8007001E: return "The system cannot read from the specified device.";
    case 0x80070032: return "The request is not supported.";
    case 0x80070050: return "The file exists.";
    case 0x80070057: return "The parameter is incorrect.";
    case 0x80070070: return "There is not enough space on the disk.";
    case 0x80070083: return "An attempt was made to move the file pointer before the beginning of the file.";
    case 0x8007010B: return "The directory name is invalid.";
    // An unlisted value yields nullptr, which message turns into "Unknown error".
    default: return nullptr;
    }
}

// The value holds an HRESULT bit pattern in an int. Each method casts it to uint32_t so the
// comparisons use the unsigned hex constants.
class HresultCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "HRESULT"; }

    std::string message(int value) const override
    {
        const char *text = hresultText(static_cast<uint32_t>(value));
        return text ? text : "Unknown error";
    }

    // The explicit cases are checked first. 0x80070083, for example, would otherwise reach the
    // facility rule below.
    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (static_cast<uint32_t>(value)) {
        case 0x8000000A: return std::errc::resource_unavailable_try_again;
        case 0x80004001: return std::errc::function_not_supported;
        case 0x80004002:
        case 0x80070032: return std::errc::not_supported;
        case 0x80004003:
        case 0x80030001:
        case 0x80070006:
        case 0x80070057:
        case 0x80070083: return std::errc::invalid_argument;
        case 0x80004004: return std::errc::operation_canceled;
        case 0x8007000E: return std::errc::not_enough_memory;
        case 0x8007010B: return std::errc::not_a_directory;
        default: break;
        }
        // Bits 16 to 28 hold the facility. Facility 7 carries a system error in the low word:
        // 0x80070005 has facility 7 and low word 5, so it gets the system category's condition for
        // 5.
        const uint32_t facility = (static_cast<uint32_t>(value) >> 16) & 0x1FFF;
        if (facility == 7)
            return std::system_category().default_error_condition(value & 0xFFFF);
        // Anything else, such as 0x80004005 (facility 0), stays an HRESULT condition equal only to
        // itself.
        return std::error_condition(value, *this);
    }
};

} // namespace

// A function-local static is initialized once, even on concurrent first calls, and the same object
// is returned every time. Category comparisons depend on that single identity.
const std::error_category &szCategory()
{
    static const SzCategory category;
    return category;
}

const std::error_category &hresultCategory()
{
    static const HresultCategory category;
    return category;
}

const std::error_category &operationCategory()
{
    static const OperationCategory category;
    return category;
}

std::error_code szErrorCode(int value) { return {value, szCategory()}; }
std::error_code hresultErrorCode(HRESULT value) { return {value, hresultCategory()}; }
std::error_code operationErrorCode(int value) { return {value, operationCategory()}; }
// Reads errno at the moment of the call, so it must run right after the failing call, before
// anything else can change errno.
std::error_code lastErrorCode() { return {errno, std::system_category()}; }

} // namespace sz
